#ifndef SUPPORT_FILEREPLACE_H
#define SUPPORT_FILEREPLACE_H

#include <sys/types.h>

#include <cerrno>
#include <functional>
#include <ios>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

// What file_replace achieved.
enum FileReplaceResult {
  FILE_REPLACED = 0,  // the output holds the new contents whole
  FILE_NOT_OPENED,    // nothing could be opened to write into; nothing changed
  FILE_NOT_WRITTEN,   // the writer, the flush to the disk or the final rename failed
  FILE_WRITE_REFUSED, // the writer gave up with its stream still good; nothing changed
};

// The stream buffer file_replace writes an output through: into an open
// descriptor of a regular file from its start, or into memory. It is
// write-only and may be positioned anywhere, as a file may, so that a writer
// can go back to rewrite its header. The first failure is kept with its
// reason; every later write fails.
class FileReplaceBuffer : public std::streambuf {
 public:
  // Writes into the regular file open for writing as fd, at its offset 0
  // and on (the file is empty or truncated).
  explicit FileReplaceBuffer(int fd);
  // Collects the whole output in memory (contents).
  FileReplaceBuffer();
  FileReplaceBuffer(const FileReplaceBuffer&) = delete;
  FileReplaceBuffer& operator=(const FileReplaceBuffer&) = delete;

  // Writes out what is still held; false (and error set) when that fails.
  bool finish();
  // The system's reason for the first failure, or 0.
  int error() const { return m_error; }
  // Writes the output collected in memory, once finished, into fd at its
  // own position; false with errno set when that fails.
  bool writeContentsTo(int fd) const;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;
  pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios::openmode which) override;

 private:
  bool putAt(off_t offset, const char* data, size_t size);
  bool flushPending();
  off_t position() const { return m_base + (pptr() - pbase()); }

  int m_fd;
  off_t m_base = 0;  // where the first byte of the put area goes
  std::vector<char> m_block;
  // The output in memory: pieces of kMemoryPiece bytes, m_memorySize of
  // them in use, so that a large output is never moved as it grows.
  static constexpr size_t kMemoryPiece = size_t{1} << 20;
  std::vector<std::unique_ptr<char[]>> m_pieces;
  size_t m_memorySize = 0;
  int m_error = 0;
};

// Writes the output fileName the one way every writer of the suite puts its
// output on disk: as an ordinary create (the shell's ">") would, but whole or
// not at all where the older file can be kept safe.
//
// write is given the buffer to write the new contents into and returns true
// only when it wrote everything. On false it leaves errno at the system's
// reason for the failure, or at 0 when it gave up on its own (a failure of
// the buffer itself gives the buffer's reason).
//
// - The name is opened by the kernel, with O_CREAT as ">" opens it, so that
//   it follows symbolic links with its own protections (fs.protected_symlinks,
//   fs.protected_regular, fs.protected_fifos) and its refusal (a folder, a
//   file that may not be written, a name too long) is final.
// - A name that stands for an open descriptor (/dev/stdin, /dev/stdout,
//   /dev/stderr, /dev/fd/N, /proc/self/fd/N, or a link to one of them) is
//   written into that descriptor as it stands: appended where it appends,
//   never truncated or replaced. The name is read as the shell reads it,
//   without /proc. That output, and the output into any name that is not a
//   regular file (a pipe, a device), is put together in memory first and
//   then written out whole, since the writers seek back to their header; a
//   descriptor set not to block is waited on as a blocking one would be.
// - A regular file is written into a temporary with a short random name in
//   the folder that holds it, flushed to the disk and renamed over the
//   output; the folder is flushed after. A new file's temporary is created as
//   an ordinary create makes it (the umask or the folder's default ACL give
//   its mode). A replacement's temporary is created open to its owner only
//   and gets the older file's owner, group, ACL, permission bits and
//   extended attributes before any data goes in; the setuid, setgid and
//   sticky bits follow once the data is in. What could not be kept is named
//   in one warning. A hard link to the older file keeps the older contents.
// - On any failure, and when a signal that ends the process comes while the
//   temporary exists, the temporary is removed and the older file stays as it
//   was. SIGXFSZ is ignored while any output is written, so that a write past
//   the file size limit fails and is handled as any failure.
// - Where the folder does not allow the replacement (it may not be written,
//   it is append-only, the output is a mount point, a sticky folder forbids
//   the rename) while the file itself may be written, the file is written in
//   place as ">" would, after a warning that the older file could not be kept
//   safe. A new file in an append-only folder is written directly, since no
//   temporary could be removed there.
FileReplaceResult file_replace(const char* fileName,
                               const std::function<bool(FileReplaceBuffer& out)>& write);

// After a failed file_replace: ": " and the system's reason for the failure
// (": No space left on device"), or "" when there is none (a writer that gave
// up on its own). The messages about a failed output end with it.
const char* file_replace_reason();

// The reason (an errno value) why an output named as standard output could
// not be written into it, or 0. The report that carries the reason goes to
// that same failed stream; the program's last word on standard error says it.
int file_replace_standard_output_error();

// file_replace through a stream of type Stream (constructed from a
// std::streambuf*) over the buffer file_replace gives: body writes into it
// and returns false to give up. The stream is flushed and checked here; a
// stream that failed (a write or the flush) gives FILE_NOT_WRITTEN, and a
// body that gave up while the stream was still good FILE_WRITE_REFUSED.
template <class Stream, class Body>
FileReplaceResult file_replace_stream(const char* fileName, Body body) {
  bool refused = false;
  const FileReplaceResult result = file_replace(fileName, [&](FileReplaceBuffer& out) {
    Stream stream(&out);
    const bool ok = body(stream);
    stream.flush();
    refused = !ok && !stream.fail();
    if (refused)
      errno = 0;
    else if (stream.fail() && out.error() == 0)
      errno = EIO;
    return ok && !stream.fail();
  });
  return refused && result == FILE_NOT_WRITTEN ? FILE_WRITE_REFUSED : result;
}

#endif
