// In-process costs of the request decoders: a URL-encoded body of many
// fields, a multipart upload, and qPuts with links and conversion.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qinternal.h"

namespace {

// Each pass reopens the body as a fresh read stream, so the decoder always starts at the first
// byte; the request is a copy, so setting its body touches only this call. The entries are freed
// each pass, so memory stays flat across iterations.
void Decode(benchmark::State& state, qrequest::RequestSource request, std::string& body) {
  for (auto _ : state) {
    request.body = fmemopen(body.data(), body.size(), "r");
    Entry* first = nullptr;
    std::string error;
    benchmark::DoNotOptimize(qrequest::DecodeForm(request, &first, &error));
    qrequest::_EntryFree(first);
    fclose(request.body);
  }
  // Throughput counts the whole body once per pass: for example, 10 passes over a 5,000-byte body
  // report 50,000 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}

void BM_UrlencodedBody(benchmark::State& state) {
  std::string body;
  // Every field ends with '&', the last one included, and carries percent-escapes and a '+' for
  // the decoder to convert.
  for (int i = 0; i < state.range(0); ++i) body.append("field").append(std::to_string(i)).append("=value%20%C7%D1+x&");
  // The length text must outlive the decoding, since the request keeps only a pointer to it.
  std::string length = std::to_string(body.size());
  qrequest::RequestSource request;
  request.request_method = "POST";
  request.content_length = length.c_str();
  Decode(state, request, body);
}
BENCHMARK(BM_UrlencodedBody)->Arg(10)->Arg(10000);

void BM_MultipartUpload(benchmark::State& state) {
  std::string bytes(static_cast<size_t>(state.range(0)), 'x');
  // Every 97th byte becomes a dash when its index divides by 3 and a line break otherwise (byte 0
  // is '-', byte 97 is '\n'). This puts the kinds of bytes a boundary starts with inside the file
  // data.
  for (size_t i = 0; i < bytes.size(); i += 97) bytes[i] = static_cast<char>(i % 3 ? '\n' : '-');
  std::string body = "--XyZ\r\nContent-Disposition: form-data; name=\"up\"; filename=\"a.bin\"\r\n\r\n" + bytes +
                     "\r\n--XyZ--\r\n";
  qrequest::RequestSource request;
  request.content_type = "multipart/form-data; boundary=XyZ";
  Decode(state, request, body);
}
BENCHMARK(BM_MultipartUpload)->Arg(1 << 20)->Arg(16 << 20);

void BM_PutsLinksConverted(benchmark::State& state) {
  std::string text;
  while (text.size() < 64 * 1024) text += "see http://talvo.net/board?a=1  or mail kim@talvo.net <b>now</b>\r\n";
  // Writing to /dev/null keeps file output cost out of the timing.
  FILE* out = fopen("/dev/null", "w");
  for (auto _ : state) qrequest::PutsTo(out, 13, text.c_str());
  fclose(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PutsLinksConverted);

}  // namespace

BENCHMARK_MAIN();
