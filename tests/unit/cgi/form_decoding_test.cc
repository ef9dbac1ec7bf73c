// Query string and URL-encoded body decoding, the choice of decoder, and
// the process-wide form list with its lazy decoding and fatal errors.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>

#include "cgi_test_support.h"

using cgitest::DecodeRequest;
using cgitest::Pairs;
using cgitest::RunInChild;

namespace {

// Tests the form decoder in two ways. DecodeRequest feeds a RequestSource of CGI variables and a
// body string to the decoder, and returns the fields, the count, the error and any body left
// unread. The FormList tests call the public functions in a child whose environment and standard
// input are set. Get builds a GET source for a query string. Decoding splits on &, then at the
// first =, and turns + into a space and %XX into a byte; query fields come before body fields, and
// the 10000-field limit covers both together.
qrequest::RequestSource Get(const char* query) {
  qrequest::RequestSource r;
  r.query_string = query;
  r.request_method = "GET";
  return r;
}

struct QueryCase {
  const char* query;
  Pairs fields;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << cgitest::Label(c.query); }

class QueryDecoding : public testing::TestWithParam<QueryCase> {};

TEST_P(QueryDecoding, GivesEntriesInArrivalOrder) {
  auto d = DecodeRequest(Get(GetParam().query), "");
  // The count matches the number of fields in every case, so the empty pieces of "&&" count as
  // fields, while a trailing & adds none.
  EXPECT_EQ(d.fields, GetParam().fields);
  EXPECT_EQ(d.count, static_cast<int>(GetParam().fields.size()));
}

// A name with no = gets an empty value, and only the first = splits a piece. A % with fewer than
// two characters after it stays literal, and an empty query gives no fields.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryDecoding,
    testing::Values(QueryCase{"a=1&b=2&a=3", {{"a", "1"}, {"b", "2"}, {"a", "3"}}},
                    QueryCase{"a&b=", {{"a", ""}, {"b", ""}}},
                    QueryCase{"&&", {{"", ""}, {"", ""}}},
                    QueryCase{"a=1&", {{"a", "1"}}},
                    QueryCase{"a+b=c%2Bd%3d", {{"a b", "c+d="}}},
                    QueryCase{"x=%26%3D&y=1", {{"x", "&="}, {"y", "1"}}},
                    QueryCase{"k=%c7%D1%41", {{"k", "\xc7\xd1" "A"}}},
                    QueryCase{"k=%zz", {{"k", "S"}}},  // non-hex digits follow the rule, unchecked
                    QueryCase{"k=100%", {{"k", "100%"}}},
                    QueryCase{"k=%4", {{"k", "%4"}}},
                    QueryCase{"k=a=b", {{"k", "a=b"}}},
                    QueryCase{"", {}}));

TEST(FormDecoding, QueryComesBeforeBody) {
  auto r = Get("x=1");
  r.request_method = "POST";
  r.content_length = "3";
  auto d = DecodeRequest(r, "x=2");
  // Body fields are appended after the query's, so a repeated name keeps both values in that
  // order.
  EXPECT_EQ(d.fields, (Pairs{{"x", "1"}, {"x", "2"}}));
}

TEST(FormDecoding, EmptyQueryFallsBackToRequestUri) {
  auto r = Get("");
  // With QUERY_STRING empty, the text after ? in REQUEST_URI is decoded instead. With no ? there
  // is nothing to decode.
  r.request_uri = "/cgi/x?cmd=3&menu=a";
  EXPECT_EQ(DecodeRequest(r, "").fields, (Pairs{{"cmd", "3"}, {"menu", "a"}}));
  r.request_uri = "/cgi/x";
  EXPECT_EQ(DecodeRequest(r, "").fields, Pairs{});
  r.query_string = nullptr;  // no query string at all: no GET source
  r.request_uri = "/cgi/x?cmd=3";
  EXPECT_EQ(DecodeRequest(r, "").fields, Pairs{});
}

struct BodyCase {
  const char* content_length;
  const char* body;
  Pairs fields;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << "length " << cgitest::Label(c.content_length); }

class BodyLength : public testing::TestWithParam<BodyCase> {};

// The body is read up to CONTENT_LENGTH bytes; what never arrived is not invented.
TEST_P(BodyLength, ReadsAtMostTheGivenLength) {
  qrequest::RequestSource r;
  r.request_method = "POST";
  r.content_length = GetParam().content_length;
  // At most CONTENT_LENGTH bytes are read, so "4" stops after "a=12". A length beyond the body,
  // even an enormous one, reads only what arrives.
  auto d = DecodeRequest(r, GetParam().body);
  EXPECT_EQ(d.fields, GetParam().fields);
  EXPECT_EQ(d.error, "");
}

// Negative, non-numeric and zero lengths read nothing and give no error.
INSTANTIATE_TEST_SUITE_P(Cases, BodyLength,
                         testing::Values(BodyCase{"7", "a=12345", {{"a", "12345"}}},
                                         BodyCase{"4", "a=12345", {{"a", "12"}}},
                                         BodyCase{"1000", "a=1&b=2", {{"a", "1"}, {"b", "2"}}},
                                         BodyCase{"99999999999999999999", "a=1", {{"a", "1"}}},
                                         BodyCase{"-5", "a=1", {}},
                                         BodyCase{"abc", "a=1", {}},
                                         BodyCase{"0", "a=1", {}}));

TEST(FormDecoding, OnlyPostReadsTheBody) {
  qrequest::RequestSource r;
  r.request_method = "post";
  r.content_length = "3";
  // The method match is case-sensitive: "post" reads no body and leaves all three bytes unread.
  auto d = DecodeRequest(r, "a=1");
  EXPECT_EQ(d.fields, Pairs{});
  EXPECT_EQ(d.unread, "a=1");
}

TEST(FormDecoding, PostWithoutLengthIsRefused) {
  qrequest::RequestSource r;
  r.request_method = "POST";
  auto d = DecodeRequest(r, "a=1");
  // A POST with no CONTENT_LENGTH gives -1 and the message, and reads none of the body.
  EXPECT_EQ(d.count, -1);
  EXPECT_EQ(d.error, "_get_query() : Your browser sent a non-HTTP compliant message.");
}

// Up to 10,000 fields decode; one more ends the request, so that a body of
// a few bytes per field cannot grow a list many times its size. The query
// string's fields count too.
TEST(FormDecoding, ManyFieldsUpToTheLimit) {
  struct Case {
    const char* query;
    int body_fields;
    int count;
  } cases[] = {{nullptr, 10000, 10000}, {nullptr, 10001, -1}, {"q=1", 9999, 10000}, {"q=1", 10000, -1}};
  for (const auto& c : cases) {
    std::string body;
    // Every field ends in & and its value holds %20, so the check on the last entry also shows
    // decoding reached the end.
    for (int i = 0; i < c.body_fields; ++i) body.append("f").append(std::to_string(i)).append("=v%20").append(std::to_string(i)).append("&");
    qrequest::RequestSource r;
    r.query_string = c.query;
    r.request_method = "POST";
    std::string length = std::to_string(body.size());
    // The content_length field keeps only this pointer, so the length string must outlive the
    // DecodeRequest call.
    r.content_length = length.c_str();
    auto d = DecodeRequest(r, body);
    ASSERT_EQ(d.count, c.count) << c.body_fields;
    if (c.count < 0) {
      EXPECT_EQ(d.error, "_parse_urlencoded() : Too many fields (more than 10000).");
    } else {
      const std::string last = std::to_string(c.body_fields - 1);
      EXPECT_EQ(d.fields.back(), (std::pair<std::string, std::string>{std::string("f").append(last),
                                                                      std::string("v ").append(last)}));
    }
  }
}

TEST(FormDecoding, ContentTypeChoosesTheDecoder) {
  // text/plain, multipart/mixed and a form type with a charset parameter are all decoded as
  // URL-encoded. Only multipart/form-data picks the multipart decoder, which fails here because
  // the body has no boundary line.
  for (const char* type : {"application/x-www-form-urlencoded", "application/x-www-form-urlencoded; charset=EUC-KR",
                           "text/plain", "multipart/mixed; boundary=XyZ"}) {
    qrequest::RequestSource r;
    r.content_type = type;
    r.request_method = "POST";
    r.content_length = "3";
    EXPECT_EQ(DecodeRequest(r, "a=1").fields, (Pairs{{"a", "1"}})) << type;
  }
  qrequest::RequestSource r;
  r.content_type = "multipart/form-data; boundary=XyZ";
  r.request_method = "POST";
  r.content_length = "3";
  EXPECT_EQ(DecodeRequest(r, "a=1").error, "_parse_multipart_data() : String format invalid.");
}

// The public functions read the process environment and standard input.

TEST(FormList, DecodesOnceAndLazily) {
  auto run = RunInChild({{"QUERY_STRING", "a=1&b=2&a=3"}}, "", [] {
    // The first lookup decodes the query. With the name repeated, qValue gives the first value, 1,
    // and not 3.
    printf("%s ", qValue("a"));
    printf("%d|", qiValue("b"));
    // Once decoding has happened, a further qFormDecoder call returns -1 instead of decoding
    // again.
    printf("%d ", qFormDecoder());
    // A missing field reads as 0 through qiValue and as null through qValue.
    printf("%d|", qiValue("missing"));
    printf("%s|", qValue("nope") ? "found" : "none");
    int n = 0;
    // The entries are linked by next, and all three are there, the repeated name included.
    for (Entry* e = qGetFirstEntry(); e; e = e->next) ++n;
    printf("%d", n);
  });
  EXPECT_EQ(run.out, "1 2|-1 0|none|3");
  EXPECT_EQ(run.status, 0);
}

TEST(FormList, FirstDecodeReturnsTheCountAndFreeEmptiesTheList) {
  auto run = RunInChild({{"QUERY_STRING", "a=1&b=2"}}, "", [] {
    printf("%d|", qFormDecoder());
    // qFree empties the list, yet qGetFirstEntry finds entries again afterwards.
    qFree();
    printf("%s|", qGetFirstEntry() ? "decoded again" : "empty");
  });
  EXPECT_EQ(run.out, "2|decoded again|");
}

TEST(FormList, IntegerValuesAreClamped) {
  auto run = RunInChild({{"QUERY_STRING", "big=99999999999&small=-99999999999&n=42abc"}}, "", [] {
    // Values out of range clamp to INT_MAX and INT_MIN, and "42abc" reads its leading number.
    printf("%d %d %d", qiValue("big"), qiValue("small"), qiValue("n"));
  });
  EXPECT_EQ(run.out, std::to_string(INT_MAX) + " " + std::to_string(INT_MIN) + " 42");
}

TEST(FormList, PrintShowsEveryEntry) {
  auto run = RunInChild({{"QUERY_STRING", "a=1&b=%3Cx%3E"}}, "", [] { qPrint(); });
  // qPrint sends a header, then prints the decoded values without escaping, as "<x>" shows.
  EXPECT_EQ(run.out, "Content-type: text/html; charset=euc-kr\n\n'a' = '1'<br>\n'b' = '<x>'<br>\n");
}

TEST(FormList, MissingQueryGivesAnEmptyList) {
  // A GET with no QUERY_STRING gives 0 fields and is not an error.
  auto run = RunInChild({{"REQUEST_METHOD", "GET"}}, "", [] { printf("%d", qFormDecoder()); });
  EXPECT_EQ(run.out, "0");
}

TEST(FormList, PostWithoutLengthEndsWithTheErrorLine) {
  auto run = RunInChild({{"REQUEST_METHOD", "POST"}}, "a=1", [] {
    // The lookup starts decoding, which fails and ends the process before the printf runs.
    qValue("a");
    printf("not reached");
  });
  EXPECT_EQ(run.out, "Error: _get_query() : Your browser sent a non-HTTP compliant message.\n");
  EXPECT_EQ(run.status, 1);
}

TEST(FormDecoding, BodyBeyondMemoryIsAnErrorForTheCaller) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address space limit and the address sanitizer do not mix";
#else
  // A body that never ends under a limit of 64 MB more address space:
  // the decoder gives up with an error, as the multipart decoder does, and
  // leaves reporting it (qError) to its caller.
  auto run = RunInChild({}, "", [] {
    long pages = 0;
    // The first number in statm is the process size in pages. The limit is that size plus 64 MB,
    // so reading a 2000000000-byte body from /dev/zero runs out of memory long before the end.
    // Exit status 3 marks a failed setup, which the status check then reports.
    FILE* statm = fopen("/proc/self/statm", "r");
    if (!statm || fscanf(statm, "%ld", &pages) != 1) _exit(3);
    fclose(statm);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (64 << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    qrequest::RequestSource r;
    r.request_method = "POST";
    r.content_length = "2000000000";
    r.body = fopen("/dev/zero", "r");
    Entry* first = nullptr;
    std::string error;
    // DecodeForm returns -1 with the message instead of reporting it, so the child exits normally
    // with status 0.
    int count = qrequest::DecodeForm(r, &first, &error);
    printf("%d %s", count, error.c_str());
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "-1 _get_query() : Memory allocation fail.");
#endif
}

TEST(FormList, PostBodyComesFromStandardInput) {
  // A POST decodes both the 9-byte body from standard input and the query string, so fields from
  // both sources are found.
  auto run = RunInChild({{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "9"}, {"QUERY_STRING", "menu=m"}},
                        "cmd=8&t=x", [] { printf("%s %s %s", qValue("menu"), qValue("cmd"), qValue("t")); });
  EXPECT_EQ(run.out, "m 8 x");
}

}  // namespace
