// Post bodies whose HTML takes effect are shown through an allow-list: only
// harmless elements and attributes of the body survive, so a visitor's post
// can never run script in another visitor's browser. Stored bodies are never
// changed; the body is cleaned each time it is shown.
#pragma once

#include <string>
#include <string_view>

// The body (EUC-KR) as HTML that is safe to print, in EUC-KR. Line ends in
// the body's text are kept, so the caller can still turn them into breaks
// (carriage returns the body wrote as references come back as references).
// A body that is not EUC-KR, or too costly to parse, comes back as text, with
// "<", ">", '"' and "'" escaped as for a body whose HTML is ignored.
std::string sanitize_html(std::string_view body);
