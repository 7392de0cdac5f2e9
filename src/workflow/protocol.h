// What the system knows of the file-hosting service: the addresses and form bodies it sends,
// and how the values are cut out of the service's pages. Pure text work throughout.
#pragma once

#include "text/text.h"

namespace vantorel {

// What a share page yields; each field is empty when its markers are missing.
struct ShareInfo {
  Text description;
  Text hashId;
};

// What the login answer yields.
struct AddressSet {
  Text plainAddress;         // decoded from Base64, up to its first zero byte
  Text thunderAddress;       // as the page has it
  Text flashgetAddress;      // as the page has it
  bool codeRejected = true;  // the plain address is shorter than 6 bytes
};

// The service's web site, fixed when the program is built: a host with an optional ":port".
const Text& ServiceHost();

// The text after the last "/file/" of a (trimmed) share-page address; letter case counts.
Text ExtractFileId(const Text& address);

ShareInfo ParseSharePage(const Text& page);

// "http://HOST/randcodeV2.php?fid=ID&rand=0.2555826495" and six random digits; draws one number.
Text CaptchaImageAddress(const Text& fileId, const Text& host = ServiceHost());

Text LoginAddress(const Text& host = ServiceHost());

// "file_id=ID&hash_id=HASH&randcode=CODE"; the code loses its blanks. Each value is
// percent-encoded, so nothing taken from a page or typed by the user can add or change a field.
Text LoginBody(const Text& fileId, const Text& hashId, const Text& code);

AddressSet ParseLoginResponse(const Text& page);

// Base64 as the service writes it, with the exact results below for malformed input: blanks and
// "\r\n" pairs are ignored; missing characters of a last group count as "A"; a character outside
// the alphabet stops its group, and when that group is the last, the output loses 5 - k bytes
// for a stop at the group's k-th character. Runs the event pump once per group of four.
Bytes DecodeBase64(const Text& text);

}  // namespace vantorel
