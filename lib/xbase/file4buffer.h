// Write buffers of files that no other process uses (internal to the
// engine). A table opened exclusive takes no locks and nobody else reads it,
// so its writes need not reach the file one by one: they are held in memory
// as a few runs of bytes and written out together, a megabyte at a time, at
// a flush, a length change, a close, when the block cache takes the file
// over, or when the process exits. Reads see the held bytes laid over the
// file, so the process sees its own writes at once. The bytes finally
// stored are the same as without the buffer.
//
// Runs are written from the end of the file backwards, after the held bytes
// of the file that must go first (a table's memo file), so a header at the
// start of a file reaches the disk after the records or memos it counts: a
// process that dies with bytes held leaves the last flushed state, never a
// count of records that are not there. When a write of a run fails, the
// runs not yet written are forgotten rather than written later.
//
// A buffer belongs to the descriptor, so every handle of the file in this
// process sees it (rule 7 of file4lock.cc); closing any handle of the file
// writes the buffer out and ends it.
#pragma once

struct FILE4;
struct FILE4BUFFER;

// Starts buffering the writes of file (a no-op when they already are);
// -1 when no memory could be had, and the file then stays unbuffered.
int file4buffer_start(FILE4 *file);
// Makes the held bytes of first go to the disk before those of file.
void file4buffer_after(FILE4 *file, FILE4 *first);
// The buffer of file's descriptor, or null.
FILE4BUFFER *file4buffer_of(const FILE4 *file);

// Like file4write_disk and file4read_disk, through the held bytes.
int file4buffer_write(FILE4BUFFER *buffer, long pos, const void *ptr, unsigned len);
long file4buffer_read(FILE4BUFFER *buffer, long pos, void *ptr, unsigned len);
// The file's length with the held bytes; -1 when the file cannot be asked.
long file4buffer_len(FILE4BUFFER *buffer);
// Writes the held bytes (0, or -1 when a write failed).
int file4buffer_flush(FILE4BUFFER *buffer);
// Writes the held bytes and forgets the file's length, before the file
// changes around the buffer: its length is set, or the block cache takes it
// over (for every buffer of the process when the cache starts).
int file4buffer_release(FILE4BUFFER *buffer);
int file4buffer_release_all();
// Writes the held bytes of file and ends its buffer.
int file4buffer_stop(FILE4 *file);
