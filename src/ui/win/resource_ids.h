// Resource numbers shared by the resource script and the code: the resource compiler reads this
// header too, so it holds macros only.
#pragma once

// The program's icon: the first icon group, which is the one Explorer shows for the file.
#define VANTOREL_ICON 1
