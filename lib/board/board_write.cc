// Storing posts, replies and edits (commands 8, 6 and 4) for both table
// layouts: the caller's right to store, the form fields checked and cut to
// their field widths, the attached file (file-archive layout), the record
// appended or rewritten with its memo, the notification mails and the
// redirect to the newest list page.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board.h"
#include "board_html.h"
#include "board_upload.h"
#include "dbctrl.h"
#include "qrequest.h"
#include "site.h"
#include "table_repair.h"

namespace {

constexpr long kMaxThreadNumber = 9999;  // NUM is four digits wide
constexpr long kMaxFileSize = 99999999;  // FILESIZE is eight digits wide
constexpr size_t kReplyTitleMax = 56;    // leaves room for "Re: " in TITLE
constexpr char kNoSpaceForPost[] = "저장 공간이 부족하여 글을 저장하지 못했습니다";

// The fields a store reads from the form; a request that carries one of
// them twice was not sent by the form and is refused.
constexpr const char* kStoreFields[] = {"uname",  "pass",     "email",       "title",
                                        "doc",    "num",      "html_ignore", "text_type",
                                        "mailsend", "mailto", "code",        "homepage"};

// The post to store, gathered from the form before anything is written.
struct Post {
  std::string title, name, email, pass, body, userid;
  bool has_homepage = false;  // the form sent a home page (reply layout)
  std::string homepage;
  long num = 0;
  int html = 0, type = 0, line = 1;
  std::string filename;  // stored attachment name, empty without one
  long filesize = 0;
  std::string file_path;  // the attachment's path, to remove when the store fails
};

// Text cut to at most length bytes without leaving half a character.
std::string cut_text(const char* text, size_t length) {
  std::string out = text;
  if (out.size() > length) {
    CutHan(out.data(), static_cast<int>(length));
    out.resize(std::strlen(out.c_str()));
  }
  return out;
}

bool same_text(const char* a, const std::string& b) { return a != nullptr && b == a; }

// The highest thread number in use: the last entry of the "NUM" order. It
// is read under the index lock: a node that fails its checks there is
// damage a killed store left, reported at once, where a reader without the
// lock would take it for a writer at work and wait for it.
long last_thread_number() {
  TAG4* num_order = d4tag(db, "NUM");
  if (num_order == nullptr) return -1;
  TAG4* saved = d4tag_selected(db);
  d4tag_select(db, num_order);
  long last = -1;
  RunRepairing(db, [&last] {
    if (d4lock_index(db) != 0) return -1;
    int rc = d4bottom(db);
    last = rc == 0 ? f4long(board_field("NUM")) : rc == r4eof ? 0 : -1;
    if (d4unlock_index(db) != 0) last = -1;
    return last < 0 ? -1 : 0;
  });
  d4tag_select(db, saved);
  return last;
}

// Positions on the record named by the form's code; false when it does not
// exist or is deleted.
bool go_to_coded_record() {
  long count = d4reccount(db);
  return CurNo >= 1 && CurNo <= count && d4go(db, CurNo) == 0 && d4deleted(db) == 0;
}

void refuse_duplicate_fields() {
  for (const char* name : kStoreFields) {
    int seen = 0;
    for (const Entry* e = qGetFirstEntry(); e != nullptr; e = e->next) {
      if (std::strcmp(e->name, name) == 0) ++seen;
    }
    if (seen > 1) xGoback("잘못된 요청입니다");
  }
}

// The checks of the forms that lead to a store: a new post or reply needs
// the level to write; an edit needs the operator, the member who wrote the
// post, or the post's password. Returns false when the record to edit does
// not exist.
bool check_store_right() {
  if (cmd != 4) {
    if (perm < Env.write_perm) xGoback("등록할 수 있는 권한이 없습니다");
    return true;
  }
  if (!go_to_coded_record()) return false;
  if (perm > 6) return true;
  if (perm > 1 && same_text(userid, field_text("USERID", false))) return true;
  const char* pass = qValue("pass");
  if (pass == nullptr || !post_password_matches(pass, field_text("PASS", true))) {
    xGoback("비밀번호가 틀렸습니다");
  }
  return true;
}

std::string form_title() {
  const char* title = qValue("title");
  if (title == nullptr) xGoback("제목을 정확히 입력하세요");
  if (cmd == 6 && std::strncmp(title, "Re: ", 4) != 0) {
    return "Re: " + cut_text(title, kReplyTitleMax);
  }
  return cut_text(title, 60);
}

std::string form_name() {
  const char* name = qValue("uname");
  if (name == nullptr || std::strlen(name) < 2) xGoback("이름을 정확히 입력하세요");
  return cut_text(name, 16);
}

// The body: the text area, and after a line feed the text of a file sent
// under "uptext".
std::string form_body() {
  const char* doc = qValue("doc");
  if (doc == nullptr) xGoback("본문을 정확히 입력하세요");
  std::string body = doc;
  Upload text;
  switch (find_upload("uptext", &text)) {
    case UploadState::kNone:
      break;
    case UploadState::kInvalid:
      xGoback("Error : 파일 업로드가 실패했습니다(%s)", qValue("uptext.filename"));
    case UploadState::kOne:
      if (text.length != 0) body.append("\n").append(text.bytes);
      break;
  }
  return body;
}

std::string form_email() {
  const char* address = qValue("email");
  // A longer address would be cut into another one.
  if (address == nullptr || std::strlen(address) > 40 || !qCheckEmail(address)) return "";
  return address;
}

// The home page field of the gallery form, blanks removed: kept when it is
// an http or https address with something after the scheme and fits the
// field; anything else (the form's bare "http://", another scheme such as
// "javascript:") is stored empty.
std::string form_homepage(const char* field) {
  char address[256];
  AtrimCpy(address, field, sizeof address);
  size_t scheme = strncasecmp(address, "http://", 7) == 0    ? 7
                  : strncasecmp(address, "https://", 8) == 0 ? 8
                                                             : 0;
  size_t length = std::strlen(address);
  if (scheme == 0 || length == scheme || length > 40) return "";
  return address;
}

// The thread number: a new post starts a thread after the highest one; a
// reply joins the thread the form names, which must exist; an edit keeps
// the post's own.
long thread_number() {
  if (cmd == 4) return f4long(board_field("NUM"));
  long last = last_thread_number();
  if (last < 0) refuse_store(kNoSpaceForPost);
  if (cmd == 8) {
    if (last >= kMaxThreadNumber) xGoback("더 이상 글을 등록할 수 없습니다");
    return last + 1;
  }
  long num = qiValue("num");
  return num >= 1 && num <= last ? num : -1;
}

// The attached file of the file-archive layout, written into the board's
// "File" directory. Returns false when no stored name is free.
bool take_upload(Post* post) {
  Upload upload;
  const char* client_name = qValue("upfile.filename");
  switch (find_upload("upfile", &upload)) {
    case UploadState::kNone:
      return true;
    case UploadState::kInvalid:
      xGoback("Error : 파일 업로드가 실패했습니다(%s)", client_name);
    case UploadState::kOne:
      break;
  }
  std::string name;
  if (upload.length == 0 || upload.length > kMaxFileSize ||
      !upload_name(upload.client_name, &name)) {
    xGoback("Error : 파일 업로드가 실패했습니다(%s)", upload.client_name);
  }
  std::string path;
  switch (save_upload(Env.directory, name, upload, &post->filename, &path)) {
    case SaveResult::kSaved:
      break;
    case SaveResult::kNoFreeName:
      return false;
    case SaveResult::kNoDirectory:
      xGoback("%s 파일을 저장할 디렉토리가 없습니다", path.c_str());
    case SaveResult::kCannotWrite:
      xGoback("Error : 자료를 저장할 수 없습니다 %s", path.c_str());
    case SaveResult::kNoSpace:
      xGoback("%s", kNoSpaceForPost);
  }
  post->filesize = static_cast<long>(upload.length);
  post->file_path = path;
  return true;
}

// The client's host name without blanks, at most 30 bytes.
std::string client_host() {
  const char* host = std::getenv("REMOTE_HOST");
  if (host == nullptr) return "";
  char from[31];
  AtrimCpy(from, host, sizeof from);
  return from;
}

void assign(const char* name, const std::string& text) {
  f4assign(board_field(name), text.c_str());
}
void assign(const char* name, long value) { f4assign_long(board_field(name), value); }

// The fields every store writes, new or edited.
void assign_post(const Post& post) {
  assign("NUM", post.num);
  assign("USERID", post.userid);
  assign("NAME", post.name);
  assign("EMAIL", post.email);
  assign("PASS", post.pass);
  assign("TITLE", post.title);
  assign("LINE", post.line);
  assign("HTML", post.html);
  assign("TYPE", post.type);
  if (post.has_homepage) assign("HOMEPAGE", post.homepage);
  f4memo_assign(board_field("NOTE"), post.body.c_str());
}

// Appends the post as a new record: fields, memo and index keys go out in
// one append, so no reader ever sees a half-filled record.
int append_post(const Post& post) {
  d4changed(db, 0);  // an append that failed is not tried again
  if (d4append_start(db, 0) != 0) return -1;
  d4blank(db);
  char now[15];
  Date4Today(now, sizeof now);
  assign("FROM", client_host());
  assign("DATE", std::string(now));
  assign("VIEW", 0L);
  if (!reply_layout()) {
    assign("FILENAME", post.filename);
    assign("FILESIZE", post.filesize);
    assign("DOWN", 0L);
  }
  assign_post(post);
  return d4append(db) == 0 ? 0 : -1;
}

// Writes the edited post over the record it came from, read again under
// its lock so that a stale copy never undoes a counter raised meanwhile.
int rewrite_post(const Post& post) {
  d4changed(db, 0);  // a write that failed is not tried again
  if (d4lock(db, CurNo) != 0 || !go_to_coded_record()) return -1;
  assign_post(post);
  return d4flush(db) == 0 && d4unlock(db) == 0 ? 0 : -1;
}

// The address a reply notification goes to: the parent post's stored
// address, never one the request names.
std::string parent_address() {
  if (!go_to_coded_record()) return "";
  std::string address = field_text("EMAIL", false);
  Atrim(address.data());
  return cut_text(address.c_str(), 40);
}

void notify(const Post& post, const std::string& to) {
  const char* server = std::getenv("SERVER_NAME");
  const char* script = std::getenv("SCRIPT_NAME");
  char tail[512];
  std::snprintf(tail, sizeof tail, " %s에 등록된 글입니다\n http://%s%s?menu=%s\n", Env.title,
                server ? server : "", script ? script : "", Env.menu);
  SendMail(post.email.c_str(), post.name.c_str(), to.c_str(), "", post.title.c_str(),
           post.body.c_str(), "", tail);
}

}  // namespace

void set_header_null() {
  hd = PostHeader{};
  if (perm > 1) {
    std::snprintf(hd.name, sizeof hd.name, "%s", cut_text(username ? username : "", 16).c_str());
    std::snprintf(hd.email, sizeof hd.email, "%s", email ? email : "");
  }
  std::snprintf(hd.userid, sizeof hd.userid, "%s", userid ? userid : "");
  hd.note = "";
}

int write_data() {
  refuse_duplicate_fields();
  if (!check_store_right()) return -1;

  Post post;
  post.title = form_title();
  post.name = form_name();
  post.body = form_body();
  post.email = form_email();
  const char* pass = qValue("pass");
  post.pass = pass ? cut_text(pass, 8) : cmd == 4 ? field_text("PASS", false) : "";
  post.userid = cmd == 4 ? field_text("USERID", false) : cut_text(userid ? userid : "", 8);
  post.num = thread_number();
  if (post.num < 0) return -1;
  post.line = check_line(post.body.c_str());
  post.html = qiValue("html_ignore") != 0;
  post.type = qiValue("text_type") != 0;
  if (const char* homepage = qValue("homepage"); homepage != nullptr && reply_layout()) {
    post.has_homepage = true;
    post.homepage = form_homepage(homepage);
  }
  // Only the file archive's reply form offers to notify the parent's writer.
  const bool notify_parent = !reply_layout() && cmd == 6 && qiValue("mailsend") != 0;
  const std::string reply_to = notify_parent ? parent_address() : "";

  // The store goes by record number and keeps no place in an order, so
  // that the index lock it takes has no position to look for again.
  d4tag_select(db, nullptr);
  {
    // A termination signal waits from the attached file's first byte until
    // the table is closed; it ends the process after the store.
    SIGNAL4HOLD hold;
    if (!reply_layout() && !take_upload(&post)) return -1;
    int rc = RunRepairing(db, [&post] { return cmd == 4 ? rewrite_post(post) : append_post(post); });
    if (rc != 0) {
      if (!post.file_path.empty()) unlink(post.file_path.c_str());
      refuse_store(kNoSpaceForPost);
    }
    close_after_store();
  }

  if (Opt.auto_mail && perm < 7) notify(post, Opt.email);
  if (!reply_to.empty()) notify(post, reply_to);
  std::snprintf(rmessage, sizeof rmessage, "%s.cgi?menu=%s&cmd=%d&move=%d", Env.cgi, menu_arg(), 1,
                21);
  go2metapage(rmessage);
}
