// Room paths, safe names, the backquote record format, the idle rule and
// exclusive room creation.
#include "chat_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "cgi_runner.h"
#include "chat_room.h"

namespace {

using talvo::test::TempDir;
using Fields = std::vector<std::string>;

TEST(ChatRecord, SplitsAtBackquotes) {
  struct Case {
    std::string line;
    int n;
    Fields want;
  } cases[] = {
      {"a`b`c`d`", 4, {"a", "b", "c", "d"}},
      {"a`b`", 4, {"a", "b", "", ""}},            // missing fields are empty
      {"a`b`tail", 4, {"a", "b", "", ""}},        // text after the last backquote
      {"a`b`c`d`e`f`", 4, {"a", "b", "c", "d"}},  // fields past the last wanted one
      {"``x`", 3, {"", "", "x"}},
      {"", 2, {"", ""}},
      {"no backquote", 1, {""}},
      {std::string(70, 'x') + "`y`", 2, {std::string(63, 'x'), "y"}},  // 63-byte slot
  };
  // split_record always returns exactly n fields. Missing fields are empty, bytes after the last
  // backquote and fields past the n-th are dropped, and each field is held in a 63-byte slot, so
  // 70 x's come back as 63.
  for (const auto& c : cases) EXPECT_EQ(split_record(c.line, c.n), c.want) << c.line;
}

TEST(ChatRecord, ReadsOnlyTheFirstLine) {
  TempDir dir;
  Fields f;
  EXPECT_FALSE(read_record(dir.path() + "/missing", 2, &f));
  // An empty file still reads successfully and yields n empty fields; only a missing file makes
  // read_record fail.
  ASSERT_TRUE(read_record(dir.Write("empty", ""), 3, &f));
  EXPECT_EQ(f, Fields({"", "", ""}));
  ASSERT_TRUE(read_record(dir.Write("two", "a`b\nc`d`"), 3, &f));
  // In "a`b\nc`d`" only "a" is closed by a backquote before the newline. "b" is therefore trailing
  // text and is dropped, which leaves a, "" and "".
  EXPECT_EQ(f, Fields({"a", "", ""}));
  // Only the first 1,023 bytes of a line are read.
  ASSERT_TRUE(read_record(dir.Write("long", std::string(1023, 'x') + "`"), 1, &f));
  // The backquote is byte 1,024, past what is read, so the single field has no terminator and
  // comes back empty.
  EXPECT_EQ(f, Fields({""}));
}

TEST(ChatRecord, ShorterRewriteKeepsStaleBytesButReadsNewFields) {
  TempDir dir;
  std::string path =
      dir.Write("kim", format_user_record(web_user("kim", 100, "Kim Long Name", "longchat")));
  // Opening without O_TRUNC keeps the old length, so the shorter text overwrites only the front of
  // the record.
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  std::string shorter = format_user_record(web_user("kim", 200, "k", "k"));
  ASSERT_EQ(write(fd, shorter.data(), shorter.size()), static_cast<ssize_t>(shorter.size()));
  close(fd);
  EXPECT_GT(dir.Read("kim").size(), shorter.size());
  UserRecord u;
  // The stale tail lies beyond the new fourth backquote, and fields past the wanted ones are not
  // read, so the new values come back.
  ASSERT_TRUE(read_user_record(path, &u));
  EXPECT_EQ(u.userid, "kim");
  EXPECT_EQ(u.activity, "200");
  EXPECT_EQ(u.display_name, "k");
  EXPECT_EQ(u.chat_name, "k");
}

TEST(ChatRecord, FieldsCannotForgeOtherFields) {
  // Backquotes, CR and LF are removed from every field, so a field can add neither a separator nor
  // a line.
  EXPECT_EQ(format_record({"a`/dev/tty`", "x\r\ny"}), "a/dev/tty`xy`");
  // Cut to 63 bytes, never inside a two-byte character.
  std::string han = "a";
  for (int i = 0; i < 40; ++i) han += "\xc7\xd1";
  std::string f = record_field(han);
  // One ASCII byte and then 40 two-byte pairs: 63 = 1 + 31 × 2 ends right after a whole pair, so
  // the cut is the plain 63-byte prefix.
  EXPECT_EQ(f.size(), 63u);
  EXPECT_EQ(f, han.substr(0, 63));
  std::string even = "\xc7\xd1" + han.substr(1);
  // Starting with a pair gives 41 pairs, and 63 bytes would end one byte into the 32nd pair. The
  // cut therefore backs off to 62.
  EXPECT_EQ(record_field(even).size(), 62u);
}

TEST(ChatRecord, RoomHeaderRoundTrip) {
  TempDir dir;
  RoomHeader h{"kim", kOpenPrivate, "Talk `here`", "pw", 12};
  std::string text = format_room_header(h);
  // Backquotes inside the room name are stripped on formatting, which is why it reads back as
  // "Talk here". maxuser is written in decimal.
  EXPECT_EQ(text, std::string("kim`") + kOpenPrivate + "`Talk here`pw`12`");
  RoomHeader back;
  ASSERT_TRUE(read_room_header(dir.Write("chat1", text), &back));
  EXPECT_EQ(back.creator, "kim");
  EXPECT_EQ(back.openness, kOpenPrivate);
  EXPECT_EQ(back.name, "Talk here");
  EXPECT_EQ(back.password, "pw");
  EXPECT_EQ(back.maxuser, 12);
}

TEST(ChatNames, OnlyPlainNamesBecomeFiles) {
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {
      {"kim", true},
      {"\xb1\xe8", true},
      {"a.b", true},
      {"", false},
      {".", false},
      {"..", false},
      {".hidden", false},
      {"a/b", false},
      {"a\\b", false},
      {"a..b", false},
      {std::string("a\0b", 3), false},
      {"FiFo", false},
      {std::string(63, 'x'), true},
      {std::string(64, 'x'), false},
  };
  // Refused names are: empty, any leading dot, a slash, a backslash, "..", a NUL byte, the name
  // FiFo (which the room uses as a directory), and anything over 63 bytes.
  for (const auto& c : cases) EXPECT_EQ(is_safe_name(c.name), c.safe) << c.name;
}

// A web participant's activity field holds a time and is idle once it lies more than 500 seconds
// before now: 1500 - 999 = 501. An empty field counts as idle. A device path such as /dev/pts/3
// marks a terminal participant, who is never idle.
TEST(ChatIdle, WebParticipantsExpireTerminalsNever) {
  struct Case {
    std::string activity;
    bool terminal, idle;
  } cases[] = {
      {"1000", false, false},  // 500 seconds: not yet
      {"999", false, true},    // 501 seconds
      {"1500", false, false}, {"", false, true}, {"/dev/pts/3", true, false},
  };
  for (const auto& c : cases) {
    UserRecord u{"u", c.activity, "n", "n"};
    EXPECT_EQ(is_terminal(u), c.terminal) << c.activity;
    EXPECT_EQ(is_idle(u, 1500), c.idle) << c.activity;
  }
}

TEST(ChatRoom, CreatesTheFirstFreeNumberAndRefusesATenth) {
  TempDir dir;
  RoomHeader h{"kim", kOpenPublic, "room", "", 10};
  // create_room returns the lowest free number.
  EXPECT_EQ(create_room(dir.path(), h), 1);
  EXPECT_EQ(create_room(dir.path(), h), 2);
  EXPECT_EQ(create_room(dir.path(), h), 3);
  unlink(room_header_path(dir.path(), 1).c_str());
  // Deleting room 1's header frees that number, so it is chosen again before any higher one.
  EXPECT_EQ(create_room(dir.path(), h), 1);
  for (int n = 4; n <= maxroom; ++n) EXPECT_EQ(create_room(dir.path(), h), n);
  // 0 means every number up to maxroom is taken.
  EXPECT_EQ(create_room(dir.path(), h), 0);
  // -1 means the rooms directory itself cannot be used.
  EXPECT_EQ(create_room(dir.path() + "/missing", h), -1);
}

TEST(ChatRoom, ConcurrentMakersGetDifferentRooms) {
  TempDir dir;
  const int kMakers = 8;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::vector<pid_t> kids;
  for (int i = 0; i < kMakers; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      RoomHeader h{"maker" + std::to_string(i), kOpenPublic, "r", "", 5};
      // Each child sends its room number as one byte through the shared pipe. Getting exactly 1 to
      // 8 from eight concurrent makers shows no two claimed the same number.
      unsigned char n = static_cast<unsigned char>(create_room(dir.path(), h));
      ssize_t w = write(fds[1], &n, 1);
      _exit(w == 1 ? 0 : 1);
    }
    kids.push_back(pid);
  }
  close(fds[1]);
  std::multiset<int> rooms;
  unsigned char n;
  while (read(fds[0], &n, 1) == 1) rooms.insert(n);
  close(fds[0]);
  for (pid_t pid : kids) waitpid(pid, nullptr, 0);
  EXPECT_EQ(rooms, std::multiset<int>({1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ChatRoom, EnterCreatesFilesOnceAndThePipe) {
  TempDir dir;
  UserRecord u = web_user("kim", 1234, "Kim", "kimmy");
  // Entering creates the record file and a FIFO for the participant; a second entry reports
  // kAlreadyIn.
  EXPECT_EQ(enter_room_files(dir.path(), 2, u), EnterResult::kEntered);
  struct stat st;
  ASSERT_EQ(stat(pipe_path(dir.path(), 2, "kim").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(dir.Read("room2/kim"), "kim`1234`Kim`kimmy`");
  EXPECT_EQ(enter_room_files(dir.path(), 2, u), EnterResult::kAlreadyIn);
  std::vector<std::string> names;
  ASSERT_TRUE(room_entries(dir.path(), 2, &names));
  EXPECT_EQ(names, std::vector<std::string>({"kim"}));
  // remove_participant deletes both the record and the pipe, so the room lists nobody and the
  // pipe's stat fails.
  remove_participant(dir.path(), 2, "kim");
  ASSERT_TRUE(room_entries(dir.path(), 2, &names));
  EXPECT_TRUE(names.empty());
  EXPECT_NE(stat(pipe_path(dir.path(), 2, "kim").c_str(), &st), 0);
  // room_entries fails for a room whose directory was never created.
  EXPECT_FALSE(room_entries(dir.path(), 3, &names));
}

// Only regular files in a room directory are participants.
TEST(ChatRoom, OnlyRegularFilesAreParticipants) {
  TempDir dir;
  // A subdirectory, a symlink to a real record and a FIFO are placed beside the record; none of
  // them is listed, counted or read as a participant.
  ASSERT_EQ(enter_room_files(dir.path(), 1, web_user("kim", 1, "kim", "kim")), EnterResult::kEntered);
  ASSERT_EQ(mkdir((dir.path() + "/room1/subdir").c_str(), 0770), 0);
  ASSERT_EQ(symlink((dir.path() + "/room1/kim").c_str(), (dir.path() + "/room1/link").c_str()), 0);
  ASSERT_EQ(mkfifo((dir.path() + "/room1/fifo").c_str(), 0660), 0);
  std::vector<std::string> names;
  ASSERT_TRUE(room_entries(dir.path(), 1, &names));
  EXPECT_EQ(names, std::vector<std::string>({"kim"}));
  UserRecord user;
  EXPECT_FALSE(read_user_record(dir.path() + "/room1/subdir", &user));
  EXPECT_FALSE(read_user_record(dir.path() + "/room1/fifo", &user));
  EXPECT_EQ(count_participants(dir.path(), 1), 1);
}

// A joining participant's record is whole from the moment it can be
// opened: a message or room list that read it empty used to judge him idle
// and throw him out.
TEST(ChatRoom, ARecordIsNeverSeenEmpty) {
  TempDir dir;
  const UserRecord kim = web_user("kim", 1234, "Kim", "kimmy");
  ASSERT_EQ(enter_room_files(dir.path(), 1, kim), EnterResult::kEntered);
  remove_participant(dir.path(), 1, "kim");
  pid_t joiner = fork();
  if (joiner == 0) {
    // The child enters and leaves 3000 times while this process keeps opening the record. Any open
    // that reads no byte would have seen a record before it was whole.
    for (int i = 0; i < 3000; ++i) {
      if (enter_room_files(dir.path(), 1, kim) != EnterResult::kEntered) _exit(1);
      remove_participant(dir.path(), 1, "kim");
    }
    _exit(0);
  }
  const std::string path = user_file_path(dir.path(), 1, "kim");
  int opened = 0, empty = 0;
  // waitpid with WNOHANG returns 0 while the child runs, so polling ends when it exits.
  while (waitpid(joiner, nullptr, WNOHANG) == 0) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    char byte;
    ++opened;
    empty += read(fd, &byte, 1) != 1;
    close(fd);
  }
  EXPECT_GT(opened, 0);
  EXPECT_EQ(empty, 0) << "of " << opened << " opens";
  std::vector<std::string> names;
  ASSERT_TRUE(room_entries(dir.path(), 1, &names));
  EXPECT_TRUE(names.empty());
  // After the churn the FiFo directory must hold nothing but "." and "..". Names starting with
  // ".new-" are also collected, so temporary files left there count as leftovers.
  DIR* fifo = opendir((dir.path() + "/room1/FiFo").c_str());
  ASSERT_NE(fifo, nullptr);
  std::vector<std::string> left;
  while (const dirent* e = readdir(fifo))
    if (e->d_name[0] != '.' || std::string(e->d_name).find(".new-") == 0) left.push_back(e->d_name);
  closedir(fifo);
  EXPECT_TRUE(left.empty()) << left.front();
}

// A join into a full room is refused; the count covers the newcomer too,
// so joins that arrive together cannot overfill it.
TEST(ChatRoom, EnterRefusesAFullRoom) {
  TempDir dir;
  for (const char* id : {"a", "b"})
    EXPECT_EQ(enter_room_files(dir.path(), 1, web_user(id, 1, id, id), "", 2), EnterResult::kEntered);
  EXPECT_EQ(enter_room_files(dir.path(), 1, web_user("c", 1, "c", "c"), "", 2), EnterResult::kFull);
  EXPECT_EQ(count_participants(dir.path(), 1), 2);
  std::vector<pid_t> kids;
  for (int i = 0; i < 8; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      const std::string id = std::string("k").append(std::to_string(i));
      // Each child exits with its EnterResult, letting the parent count how many entered under a
      // limit of 3; the record count must match that number.
      _exit(static_cast<int>(enter_room_files(dir.path(), 2, web_user(id, 1, id, id), "", 3)));
    }
    kids.push_back(pid);
  }
  int entered = 0;
  for (pid_t pid : kids) {
    int status = 0;
    waitpid(pid, &status, 0);
    entered += WEXITSTATUS(status) == static_cast<int>(EnterResult::kEntered);
  }
  EXPECT_LE(entered, 3);
  EXPECT_EQ(count_participants(dir.path(), 2), entered);
}

}  // namespace
