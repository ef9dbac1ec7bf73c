// Attached files of the file-archive board: finding the uploaded bytes in
// the decoded form, turning the client's file name into a safe stored name,
// and writing the bytes into the board's "File" directory under a free
// two-digit prefix.
#pragma once

#include <cstddef>
#include <string>

// One uploaded file as the request decoder delivered it.
struct Upload {
  const char* bytes = nullptr;  // NUL-terminated after `length` bytes
  size_t length = 0;
  const char* client_name = nullptr;
};

// How a form field holding a file came in.
enum class UploadState {
  kNone,     // no file was sent under the field
  kOne,      // exactly one file
  kInvalid,  // a file name without its bytes, or the field sent twice
};

// Looks for the file sent under `field`: its bytes, "<field>.length" and
// "<field>.filename" stand together in the decoded list, so a text field
// that merely carries one of those names is not taken for an upload.
UploadState find_upload(const char* field, Upload* upload);

// The client's file name made fit for the file directory: the directory
// part (up to the last "/" or "\") dropped, every blank removed, and a name
// longer than kUploadNameMax bytes shortened (the extension kept when it is
// shorter than that). False for a name that is empty, ".", "..", begins
// with "." or holds a control byte.
constexpr size_t kUploadNameMax = 18;
bool upload_name(const char* client_name, std::string* name);

// Outcome of storing an upload. kNoSpace: the disk is full or the file
// would pass the process's file size limit.
enum class SaveResult { kSaved, kNoFreeName, kNoDirectory, kCannotWrite, kNoSpace };

// Writes the bytes as "<directory>/File/NN<name>", NN the first prefix from
// 00 to 98 whose file does not exist yet (taken by exclusive creation, so
// two uploads of one name at once never share a file). `stored` receives
// "NN<name>" and `path` the path tried last, for messages. A file that
// cannot be written whole is removed again: no part of it stays.
SaveResult save_upload(const std::string& directory, const std::string& name, const Upload& upload,
                       std::string* stored, std::string* path);
