// The files of a chat area: where a room's header, user records and pipes
// live, which names may become file names, and the backquote record format
// that the room header and the user records share.
//
// A record is a run of text fields, each followed by a backquote, with no
// line end. Readers take the first line (at most 1,023 bytes), split it at
// backquotes and keep a fixed number of fields of at most 63 bytes each;
// text that no backquote follows is ignored and missing fields are empty.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int maxroom = 9;                  // rooms shown by the room list
inline constexpr int kRoomCapacity = 30;           // participants a room holds at most
inline constexpr int kFieldMax = 63;               // bytes of one record field
inline constexpr int kLineMax = 1023;              // bytes of a record's first line
inline constexpr long kIdleSeconds = 500;          // a web participant idle longer leaves
inline constexpr char kEndMarker[] = "%$#@!@#$%";  // tells a view to finish
extern const char kOpenPublic[];                   // openness of a public room
extern const char kOpenPrivate[];                  // openness of a private room

// True when name can stand as one file name inside a room directory: not
// empty, at most kFieldMax bytes, no "/", "\", NUL or "..", no leading "."
// and not the pipe directory "FiFo".
bool is_safe_name(std::string_view name);

std::string room_header_path(const std::string& dir, int roomno);  // D/chatN
std::string room_dir_path(const std::string& dir, int roomno);     // D/roomN
std::string fifo_dir_path(const std::string& dir, int roomno);     // D/roomN/FiFo
std::string user_file_path(const std::string& dir, int roomno, const std::string& userid);
std::string pipe_path(const std::string& dir, int roomno, const std::string& userid);

// Splits a record line into exactly nfields fields.
std::vector<std::string> split_record(std::string_view line, int nfields);
// Reads the first line of path into nfields fields; false if it is not a
// regular file that can be opened.
bool read_record(const std::string& path, int nfields, std::vector<std::string>* fields);
// A text made safe to store as one field: backquotes, CR and LF removed,
// cut to kFieldMax bytes without splitting a two-byte character.
std::string record_field(std::string_view text);
// The stored form of a record: each field made safe and followed by a backquote.
std::string format_record(const std::vector<std::string>& fields);

// Room header "D/chatN": creator, openness, subject, password, maximum.
struct RoomHeader {
  std::string creator;
  std::string openness;  // kOpenPublic or kOpenPrivate
  std::string name;
  std::string password;
  int maxuser = 0;
};
bool read_room_header(const std::string& path, RoomHeader* header);
std::string format_room_header(const RoomHeader& header);

// User record "D/roomN/<user id>": user id, activity (seconds since the
// epoch for a web participant, a terminal device path for a terminal
// participant), display name, chat name.
struct UserRecord {
  std::string userid;
  std::string activity;
  std::string display_name;
  std::string chat_name;
};
bool read_user_record(const std::string& path, UserRecord* user);
std::string format_user_record(const UserRecord& user);
// The record of a web participant active at `now`.
UserRecord web_user(const std::string& userid, time_t now, const std::string& display_name,
                    const std::string& chat_name);

// A terminal participant's activity field names his device.
bool is_terminal(const UserRecord& user);
// A web participant whose last activity lies more than kIdleSeconds before now.
bool is_idle(const UserRecord& user, time_t now);

// The participants' file names in a room directory (its regular files, which
// leaves out the dot entries, "FiFo" and anything else that is not a user
// record), in directory order; false if the directory cannot be read.
bool room_entries(const std::string& dir, int roomno, std::vector<std::string>* names);
