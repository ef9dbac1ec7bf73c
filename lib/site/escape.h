// Escaping of texts that navigation pages place into scripts and attributes,
// so that a message or address that repeats request text cannot end the
// string, the attribute or the script it stands in. Bytes of 128 and above
// (EUC-KR) pass unchanged: neither byte of a two-byte character is ASCII.
#pragma once

#include <string>

// For HTML character data or an attribute value in either quote: "&", "<",
// ">" and both quotes become character references.
std::string HtmlText(const char* text);

// For a JavaScript string in either quote inside a <SCRIPT> block:
// backslash, both quotes, "<" and line ends become escape sequences.
std::string ScriptText(const char* text);

// For a JavaScript string inside an unquoted event attribute: as ScriptText,
// and blanks, tabs and ">" too, which would end the attribute.
std::string EventText(const char* text);

// For an HTML attribute value in either quote: both quotes, "<" and line
// ends become character references.
std::string AttributeText(const char* text);
