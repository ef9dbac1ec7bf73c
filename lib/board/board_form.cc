// The form for a new post (command 7), a reply (5) and an edit (3). Every
// board prints the same page start, rows and hidden fields; a board's form
// is its action and its list of rows, so a board with other rows names them
// in form_layout() instead of copying the page.
#include <cstdio>
#include <iterator>
#include <string>

#include "board.h"
#include "board_html.h"
#include "qrequest.h"
#include "site.h"

namespace {

using FormRow = void (*)();

struct FormLayout {
  const char* fixed_action;  // null: the board's own "<cgi>.cgi"
  const FormRow* rows;
  size_t row_count;
};

bool is_reply_form() { return cmd == 5; }

void label_cell(const char* label) {
  printf("<TD bgcolor=%s align=center><FONT face='굴림' size=2>%s</FONT></TD>\n", Opt.list_color,
         label);
}

// An input cell in the source colour spanning `span` columns.
void input_cell(int span) {
  printf("<TD bgcolor=%s", Opt.src_color);
  if (span > 1) printf(" colspan=%d", span);
  printf(">");
}

void name_row() {
  printf("<TR>\n");
  label_cell(" 이  름 ");
  input_cell(1);
  printf("<INPUT type=text name=uname size=8 maxlength=%d value='%s'></TD>\n", 16,
         HtmlText(hd.name).c_str());
  label_cell(" 비밀번호 ");
  input_cell(1);
  printf("<INPUT type=password name=pass maxlength=8 size=8 value='%s'></TD>\n",
         HtmlText(hd.pass).c_str());
  printf("</TR>\n");
}

// The e-mail row; on the file archive, a reply to a post that carries an
// address also offers to notify its writer.
void email_row() {
  const bool offer_notice = board_kind == kVadiBoard && is_reply_form() && mail_to[0] != '\0';
  printf("<TR>\n");
  label_cell(" E-mail ");
  input_cell(offer_notice ? 2 : 3);
  printf("<INPUT type=text name=email size=20 maxlength=30 value='%s'></TD>\n",
         HtmlText(hd.email).c_str());
  if (offer_notice) {
    input_cell(1);
    printf("<input name=mailsend value=1 type=checkbox><FONT size=2> 글쓴이에게 메일 통보 </FONT>");
    printf("</TD>\n");
  }
  printf("</TR>\n");
  if (offer_notice)
    printf("<input name=mailto value=%s type=hidden>\n", BareAttrText(mail_to).c_str());
}

void title_row() {
  printf("<TR>\n");
  label_cell("제  목");
  input_cell(3);
  if (board_kind == kVadiBoard && is_reply_form()) printf("Re:");
  printf("<INPUT type=text name=title size=30 value='%s'></TD>\n</TR>\n",
         HtmlText(hd.title).c_str());
}

// The body; a reply starts from the parent's body, quoted.
void body_row() {
  const char* note = hd.note ? hd.note : "";
  const std::string body = is_reply_form() ? cnv_reply(note) : note;
  if (reply_layout()) {
    printf("<TR bgcolor=%s> <TD colspan=4 align=center>", Opt.src_color);
  } else {
    printf("<TR>\n");
    input_cell(4);
  }
  printf("<textarea name=doc wrap=physical rows=13 cols=68>%s</textarea></TD>\n</TR>\n",
         HtmlText(body.c_str()).c_str());
}

void flag_row() {
  printf("<TR>\n");
  input_cell(4);
  printf("<INPUT type=checkbox name=html_ignore value=1%s><FONT size=2> HTML 무시</FONT>\n",
         hd.html ? " checked" : "");
  printf("<INPUT type=checkbox name=text_type value=1%s>", hd.type ? " checked" : "");
  printf("<FONT size=2> Text 형태 유지 (Pre Tag 삽입)</FONT></TD>\n</TR>\n");
}

void file_row(const char* label, const char* field) {
  printf("<TR>\n");
  label_cell(label);
  input_cell(3);
  printf("<input type=file name=%s size=32 value='찾아보기' ></TD>\n</TR>\n", field);
}

void upload_row() { file_row("파일 전송", "upfile"); }
void text_file_row() { file_row("문서직접전송", "uptext"); }

// The reply boards' row for a text file whose contents join the body.
void reply_text_file_row() {
  printf("<TR>\n");
  label_cell("문서직접전송");
  input_cell(3);
  printf("<INPUT type=file name=uptext size=30></TD></TR>\n");
}

// The gallery's home page address: the stored one, or the scheme to start
// from.
void homepage_row() {
  printf("<TR>\n");
  label_cell(" Homepage ");
  input_cell(3);
  printf("<INPUT type=text name=homepage size=20 maxlength=30 value='%s'></TD>\n</TR>\n",
         hd.homepage[0] != '\0' ? HtmlText(hd.homepage).c_str() : "http://");
}

void button_row() {
  printf("<TR>\n");
  input_cell(4);
  printf("<INPUT type=submit value='등       록'>\n");
  printf("<INPUT type=reset value='지   우   기'></TD>\n</TR>\n");
}

constexpr FormRow kFileArchiveRows[] = {name_row, email_row,  title_row,     body_row,
                                        flag_row, upload_row, text_file_row, button_row};
constexpr FormRow kReplyBoardRows[] = {name_row, email_row, title_row, reply_text_file_row,
                                       body_row, flag_row,  button_row};
// No flags: a gallery post is shown with its HTML in effect.
constexpr FormRow kGalleryRows[] = {name_row, email_row,           homepage_row, title_row,
                                    reply_text_file_row, body_row, button_row};

FormLayout form_layout() {
  switch (board_kind) {
    case kReboBoard: return {nullptr, kReplyBoardRows, std::size(kReplyBoardRows)};
    case kGaloBoard: return {"galo.cgi", kGalleryRows, std::size(kGalleryRows)};
    case kVadiBoard: break;
  }
  return {nullptr, kFileArchiveRows, std::size(kFileArchiveRows)};
}

// A guest starts with his name; a reply on the file archive with the body.
const char* focus_field() {
  if (perm < 2) return "uname";
  return board_kind == kVadiBoard && is_reply_form() ? "doc" : "title";
}

void print_hidden_fields() {
  printf("<INPUT NAME=uid VALUE=%s TYPE=hidden>\n", BareAttrText(hd.userid).c_str());
  printf("<INPUT NAME=menu VALUE=%s TYPE=hidden>\n", BareAttrText(Env.menu).c_str());
  printf("<INPUT NAME=cmd VALUE=%d TYPE=hidden >\n", cmd + 1);
  printf("<INPUT NAME=code VALUE=%d TYPE=hidden >\n", CurNo);
  printf("<INPUT type=hidden name=num size=30 value='%d'>\n", hd.num);
}

void print_back_bar() {
  printf("<TABLE border=0 width=%s><TR>\n<TD>", Env.table_width);
  if (Env.back_image != nullptr) {
    printf("<img src=%s>", Env.back_image);
  } else {
    printf("&nbsp;");
  }
  printf("</TD>\n<TD align=right><A HREF=javascript:history.go(%d)>", depth - 1);
  printf("<IMG SRC=Icon/back.gif border=0 alt='이전 화면'></A></TD>\n</TR></TABLE>\n");
}

}  // namespace

int print_input() {
  const FormLayout layout = form_layout();
  printf("Content-type: %s\n\n", kHtmlContentType);
  printf("<META HTTP-EQUIV='Content-Type' CONTENT='text/html;charset=euc-kr'>\n");
  print_brand();
  printf("<HTML>\n<HEAD><TITLE> 게시물 쓰기 </TITLE></HEAD>\n");
  printf("<SCRIPT language='JavaScript'>\nfunction CheckForm() {\n  var f = document.inputForm;\n");
  printf("  if (f.uname.value.length < 2) {\n    alert('이름을 정확히 입력하세요');\n");
  printf("    f.uname.focus();\n    return false;\n  }\n");
  printf("  if (f.title.value.length < 2) {\n    alert('제목을 정확히 입력하세요');\n");
  printf("    f.title.focus();\n    return false;\n  }\n");
  printf("  if (f.doc.value.length < 2) {\n    alert('본문을 정확히 입력하세요');\n");
  printf("    f.doc.focus();\n    return false;\n  }\n  return true;\n}\n</SCRIPT>\n");
  printf("<BODY bgcolor=%s background='%s' text=black link=blue vlink=purple alink=red ",
         Env.bg_color, Env.back_ground);
  printf("onLoad=document.inputForm.%s.focus()>\n", focus_field());
  printf("<CENTER>\n<FORM name=inputForm METHOD=post onSubmit='return CheckForm();' action='");
  if (layout.fixed_action != nullptr) {
    printf("%s", layout.fixed_action);
  } else {
    printf("%s.cgi", Env.cgi);
  }
  printf("' enctype='multipart/form-data'>\n");
  print_banner(Env.ad_code, 'c');
  print_title();
  printf("<TABLE border=0 width=%s>\n", Env.table_width);
  for (size_t i = 0; i < layout.row_count; ++i) layout.rows[i]();
  printf("</TABLE>\n");
  print_hidden_fields();
  printf("</FORM>\n");
  print_back_bar();
  printf("</CENTER>\n</BODY>\n</HTML>\n");
  return 0;
}
