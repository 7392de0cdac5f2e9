// Taking an address apart. libcurl's URL parser does the work, so that the pieces are the ones
// the request is really sent to: the scheme comes from the start of the address only, the host
// ends at "/", "?" or "#", and a user name before "@" is never taken for the host.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace vantorel {

// An address in pieces. An address without "scheme://" is read as an http address.
struct UrlParts {
  bool valid = false;  // false when the parser refuses the address; the rest is then empty
  std::string scheme;  // lower case
  std::string host;    // lower case, as connected to: "127.1" as "127.0.0.1", IPv6 in brackets
  int port = 0;        // the explicit port, else the scheme's default
  std::string target;  // path and query as written: what the request line names; "/" at least
  std::string url;     // the whole address as the parser writes it back, without its fragment
};

UrlParts SplitUrl(std::string_view address);

// The address as a Referer line gives it: as written, without the user name and password before
// its host and without its fragment. Neither is for a server's eyes: the fragment never leaves the
// client, and the Referer goes along to every address a redirect leads to.
Text RefererAddress(const Text& address);

// The origin of an address as a Referer line to another origin gives it: "scheme://host/", with
// ":port" before the "/" when the port is not the scheme's own; empty when the address does not
// parse.
Text RefererOrigin(const Text& address);

// A parsed address (UrlParts::url) without the user name and password before its host, for a
// redirect that leaves the first address's origin; empty when it does not parse.
std::string WithoutUserInformation(const std::string& url);

// The host as the address writes it, lower case, without scheme, user name, port and path: "8"
// for "http://8:81/x", where the request goes to 0.0.0.8 (SplitUrl's host). Empty when the
// address does not parse.
Text UrlHost(const Text& address);
// The path with its query, "/" when there is none (also when the address does not parse).
Text UrlPath(const Text& address);
// The port written in the address, else 80 for http and 443 for https; 0 when the address does
// not parse.
int UrlPort(const Text& address);

}  // namespace vantorel
