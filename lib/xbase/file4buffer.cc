// Write buffers of exclusive files: runs of held bytes per descriptor,
// merged as writes touch them, laid over the file's bytes on reads, and
// written from the end of the file backwards.
#include "file4buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "file4.h"
#include "opt4.h"

namespace {

constexpr size_t file4buffer_limit = 1 << 20;  // held bytes written out at once
constexpr size_t file4buffer_max_runs = 8;     // disjoint places held at once
// A write this close past the end of a run that already lies beyond the
// file's end joins the run, the bytes between held as zeros: the file
// would read them as zeros too. Memos start on block boundaries, so each
// memo appended leaves such a gap after the one before.
constexpr long file4buffer_max_gap = 4096;

// Bytes written at pos that the file does not hold yet.
struct Run {
  long pos;
  std::vector<char> bytes;
  long end() const { return pos + static_cast<long>(bytes.size()); }
};

}  // namespace

struct FILE4BUFFER {
  FILE4 *owner = nullptr;  // the handle that started it; writes go through it
  int hand = -1;           // the descriptor
  pid_t pid = 0;           // the process that started it
  int first_hand = -1;     // descriptor whose held bytes go to disk first
  long disk_len = -1;      // the length of the file itself, -1 until asked
  bool flushing = false;
  std::vector<Run> runs;    // disjoint, neither overlapping nor touching
  std::vector<char> spare;  // storage of a written run, kept for the next

  size_t held() const {
    size_t n = 0;
    for (const Run &run : runs) n += run.bytes.size();
    return n;
  }

  long held_end() const {
    long end = 0;
    for (const Run &run : runs) end = std::max(end, run.end());
    return end;
  }

  // The file's own length; -1 when it cannot be had.
  long file_len() {
    struct stat st;
    if (disk_len < 0 && fstat(hand, &st) == 0) disk_len = static_cast<long>(st.st_size);
    return disk_len;
  }

  // The run that holds all of [pos, end), or null.
  const Run *covering(long pos, long end) const {
    for (const Run &run : runs)
      if (run.pos <= pos && end <= run.end()) return &run;
    return nullptr;
  }

  // Whether a write at [pos, end) extends run: it overlaps or touches the
  // run, or closely follows the last run when that lies beyond the file's
  // end (the run is then filled with zeros up to pos).
  bool joins(Run &run, long pos, long end) {
    if (run.pos <= end && pos <= run.end()) return true;
    if (pos <= run.end() || pos - run.end() > file4buffer_max_gap) return false;
    if (run.end() != held_end()) return false;
    long len = file_len();
    if (len < 0 || run.end() < len) return false;
    run.bytes.resize(static_cast<size_t>(pos - run.pos), '\0');
    return true;
  }

  bool joins_any(long pos, long end) {
    for (Run &run : runs)
      if (joins(run, pos, end)) return true;
    return false;
  }

  Run new_run(long pos, const char *in, unsigned len) {
    Run run{pos, std::move(spare)};
    spare = std::vector<char>();
    run.bytes.assign(in, in + len);
    return run;
  }

  // Puts len bytes at pos into the run they extend; a write that joins
  // several runs, or starts before the one it extends, makes them one.
  void hold(long pos, const char *in, unsigned len) {
    long end = pos + static_cast<long>(len);
    std::vector<size_t> hits;
    for (size_t i = 0; i < runs.size(); i++)
      if (joins(runs[i], pos, end)) hits.push_back(i);
    if (hits.empty()) {
      runs.push_back(new_run(pos, in, len));
      return;
    }
    Run &run = runs[hits[0]];
    if (hits.size() == 1 && pos >= run.pos) {
      unsigned inside = static_cast<unsigned>(std::min(end, run.end()) - pos);
      std::memcpy(run.bytes.data() + (pos - run.pos), in, inside);
      run.bytes.insert(run.bytes.end(), in + inside, in + len);
      return;
    }
    long start = pos, stop = end;
    for (size_t i : hits) {
      start = std::min(start, runs[i].pos);
      stop = std::max(stop, runs[i].end());
    }
    Run joined{start, std::vector<char>(static_cast<size_t>(stop - start))};
    for (size_t i : hits)
      std::memcpy(joined.bytes.data() + (runs[i].pos - start), runs[i].bytes.data(),
                  runs[i].bytes.size());
    std::memcpy(joined.bytes.data() + (pos - start), in, len);
    for (size_t k = hits.size(); k-- > 0;) runs.erase(runs.begin() + static_cast<long>(hits[k]));
    runs.push_back(std::move(joined));
  }

  // Writes every run, the last in the file first; on a failure the runs
  // not yet written are dropped.
  int write_runs() {
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.pos > b.pos; });
    int rc = 0;
    for (Run &run : runs) {
      if (rc == 0 && file4write_disk(owner, run.pos, run.bytes.data(),
                                     static_cast<unsigned>(run.bytes.size())) < 0)
        rc = -1;
      if (rc == 0 && disk_len >= 0) disk_len = std::max(disk_len, run.end());
      if (run.bytes.capacity() > spare.capacity()) {
        run.bytes.clear();
        spare.swap(run.bytes);
      }
    }
    runs.clear();
    if (rc < 0) disk_len = -1;
    return rc;
  }
};

namespace {

std::vector<std::unique_ptr<FILE4BUFFER>> g_buffers;

FILE4BUFFER *file4buffer_find(int hand) {
  for (auto &buffer : g_buffers)
    if (buffer->hand == hand) return buffer.get();
  return nullptr;
}

// Bytes held when the process exits are written: an exit is not a crash.
// A forked child leaves its parent's bytes to the parent.
void file4buffer_at_exit() {
  for (auto &buffer : g_buffers)
    if (buffer->pid == getpid()) file4buffer_flush(buffer.get());
}

}  // namespace

int file4buffer_start(FILE4 *file) {
  if (file->hand < 0 || file4buffer_find(file->hand) != nullptr) return 0;
  static const bool registered = std::atexit(file4buffer_at_exit) == 0;
  if (!registered) return -1;
  FILE4BUFFER *buffer = new (std::nothrow) FILE4BUFFER;
  if (buffer == nullptr) return -1;
  buffer->owner = file;
  buffer->hand = file->hand;
  buffer->pid = getpid();
  g_buffers.emplace_back(buffer);
  return 0;
}

void file4buffer_after(FILE4 *file, FILE4 *first) {
  if (FILE4BUFFER *buffer = file4buffer_of(file)) buffer->first_hand = first->hand;
}

FILE4BUFFER *file4buffer_of(const FILE4 *file) {
  return g_buffers.empty() || file->hand < 0 ? nullptr : file4buffer_find(file->hand);
}

// A full buffer is written before a write that adds bytes to it, never
// before one that only changes held bytes: an append adds a record, then
// changes the held count in the header, so a flush falls between two
// appends and leaves a file whose count matches its records.
int file4buffer_write(FILE4BUFFER *buffer, long pos, const void *ptr, unsigned len) {
  if (len == 0) return 0;
  long end = pos + static_cast<long>(len);
  bool full = buffer->covering(pos, end) == nullptr &&
              (buffer->held() >= file4buffer_limit ||
               (buffer->runs.size() >= file4buffer_max_runs && !buffer->joins_any(pos, end)));
  if (full && file4buffer_flush(buffer) < 0) return -1;
  buffer->hold(pos, static_cast<const char *>(ptr), len);
  return 0;
}

// The file's bytes with the runs laid over them; bytes between the file's
// end and a run are zero, as in a file written past its end.
long file4buffer_read(FILE4BUFFER *buffer, long pos, void *ptr, unsigned len) {
  char *out = static_cast<char *>(ptr);
  long end = pos + static_cast<long>(len);
  if (const Run *run = buffer->covering(pos, end)) {
    std::memcpy(out, run->bytes.data() + (pos - run->pos), len);
    return len;
  }
  long got = file4read_disk(buffer->owner, pos, out, len);
  if (got < 0 || buffer->runs.empty()) return got;
  long have = std::min(end, std::max(pos + got, buffer->held_end())) - pos;
  if (have > got) std::memset(out + got, 0, static_cast<size_t>(have - got));
  for (const Run &run : buffer->runs) {
    long from = std::max(pos, run.pos), to = std::min(end, run.end());
    if (from < to)
      std::memcpy(out + (from - pos), run.bytes.data() + (from - run.pos),
                  static_cast<size_t>(to - from));
  }
  return std::max(got, have);
}

long file4buffer_len(FILE4BUFFER *buffer) {
  long len = buffer->file_len();
  return len < 0 ? -1 : std::max(len, buffer->held_end());
}

int file4buffer_flush(FILE4BUFFER *buffer) {
  if (buffer->flushing) return 0;
  buffer->flushing = true;
  int rc = 0;
  if (buffer->first_hand >= 0)
    if (FILE4BUFFER *first = file4buffer_find(buffer->first_hand))
      rc = file4buffer_flush(first);
  if (rc == 0) {
    rc = buffer->write_runs();
  } else {
    buffer->runs.clear();  // never a record whose memo is missing
  }
  buffer->flushing = false;
  return rc;
}

int file4buffer_release(FILE4BUFFER *buffer) {
  int rc = file4buffer_flush(buffer);
  buffer->disk_len = -1;
  return rc;
}

int file4buffer_release_all() {
  int rc = 0;
  for (auto &buffer : g_buffers)
    if (file4buffer_release(buffer.get()) < 0) rc = -1;
  return rc;
}

int file4buffer_stop(FILE4 *file) {
  FILE4BUFFER *buffer = file4buffer_of(file);
  if (buffer == nullptr) return 0;
  int rc = file4buffer_flush(buffer);
  auto it = std::find_if(g_buffers.begin(), g_buffers.end(),
                         [buffer](const auto &b) { return b.get() == buffer; });
  g_buffers.erase(it);
  return rc;
}
