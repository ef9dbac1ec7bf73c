// A board body of about the given size, made of whole copies of a typical
// post: Korean text with bold, font colour, a link, a small table, an image
// and line feeds. Sources with Korean literals are built with talvo_korean.
#pragma once

#include <string>

inline std::string SampleBody(size_t size) {
  static const std::string kPost =
      "<p><font color=\"#336699\" size=2><b>공지사항</b></font><br>\n"
      "안녕하세요. 게시판 운영자입니다. 이번 주 모임은 <u>토요일 오후 세 시</u>에 있습니다.\n"
      "자세한 내용은 <a href=\"http://example.com/notice?id=12&amp;page=1\" target=\"_blank\">"
      "공지 페이지</a>를 보세요.\n"
      "<table border=1 cellpadding=2><tr><td>일시</td><td>12월 13일</td></tr>"
      "<tr><td>장소</td><td>본관 2층</td></tr></table>\n"
      "<img src=\"/images/map.gif\" width=200 height=120 alt=\"약도\"> &nbsp;감사합니다 &amp; "
      "좋은 하루!</p>\n";
  std::string body;
  while (body.size() + kPost.size() <= size) body += kPost;
  if (body.empty()) body = kPost;
  return body;
}
