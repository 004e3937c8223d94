#ifndef SUPPORT_NETORDERSTREAM_H
#define SUPPORT_NETORDERSTREAM_H

#include <cstdint>
#include <fstream>

// A binary file stream that stores every multi-byte value most significant
// byte first (network order).
class fnetorderstream : public std::fstream {
 public:
  fnetorderstream(const char* filename, std::ios::openmode mode)
      : std::fstream(filename, mode) {}
  // A stream over buffer (not owned) instead of a file of its own, for a
  // writer that is handed where to write (file_replace): it is never opened
  // or closed, and every read, write and seek goes to buffer.
  explicit fnetorderstream(std::streambuf* buffer) : std::fstream() { std::ios::rdbuf(buffer); }
  virtual ~fnetorderstream() = default;

  virtual void putInt16(int16_t n);
  virtual void putInt32(int32_t n);
  virtual void putFloat32(float n);
  virtual void putFloat64(double n);

  virtual void getInt16(int16_t& n);
  virtual void getInt32(int32_t& n);
  virtual void getFloat32(float& n);
  virtual void getFloat64(double& n);

 protected:
  // Moves size bytes of value to or from the file, in the stream's own order.
  virtual void putBytes(const void* value, int size);
  virtual void getBytes(void* value, int size);
};

// The same stream storing every value least significant byte first. All image
// and projection files of the system are read and written through it.
class frnetorderstream : public fnetorderstream {
 public:
  frnetorderstream(const char* filename, std::ios::openmode mode)
      : fnetorderstream(filename, mode) {}
  explicit frnetorderstream(std::streambuf* buffer) : fnetorderstream(buffer) {}

  // The eight put and get operations are inherited: they move their bytes
  // through putBytes and getBytes, which this class orders its own way.
 protected:
  void putBytes(const void* value, int size) override;
  void getBytes(void* value, int size) override;
};

#endif
