// Attachment downloads and the file-type icons that the boards show.
#pragma once

// Sends the stored file path as an attachment named name, with a content
// type chosen by the name's extension. A missing name or file ends the
// request with xGoback.
void xDownload(const char* path, const char* name);

// The icon ("Icon/i_*.gif", relative to the programs' address) for a file name.
const char* choose_file_icon(const char* name);
