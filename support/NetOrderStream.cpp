/*
 * Writes and reads fixed-size numbers in a chosen byte order, whatever the host's own. The typed
 * put and get operations pass the address and size of a value to the virtual putBytes and
 * getBytes, which reverse the bytes when file and host order differ. The derived stream changes
 * only that test.
 */
#include "support/NetOrderStream.h"

#include <algorithm>
#include <cstring>

namespace {

bool host_is_little_endian() {
  const uint16_t probe = 1;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

const bool kHostLittleEndian = host_is_little_endian();

void reverse_bytes(unsigned char* bytes, int size) { std::reverse(bytes, bytes + size); }

}  // namespace

// Big-endian on the file: reverse the memory image on little-endian hosts.
void fnetorderstream::putBytes(const void* value, int size) {
  // Eight bytes hold the widest value, a double, so size must not exceed 8.
  unsigned char bytes[8];
  std::memcpy(bytes, value, size);
  if (kHostLittleEndian)
    reverse_bytes(bytes, size);
  write(reinterpret_cast<const char*>(bytes), size);
}

void fnetorderstream::getBytes(void* value, int size) {
  // Zero-filled so that bytes a short read does not deliver are zero in the result.
  unsigned char bytes[8] = {0};
  read(reinterpret_cast<char*>(bytes), size);
  if (kHostLittleEndian)
    reverse_bytes(bytes, size);
  std::memcpy(value, bytes, size);
}

void fnetorderstream::putInt16(int16_t n) { putBytes(&n, 2); }
void fnetorderstream::putInt32(int32_t n) { putBytes(&n, 4); }
void fnetorderstream::putFloat32(float n) { putBytes(&n, 4); }
void fnetorderstream::putFloat64(double n) { putBytes(&n, 8); }
void fnetorderstream::getInt16(int16_t& n) { getBytes(&n, 2); }
void fnetorderstream::getInt32(int32_t& n) { getBytes(&n, 4); }
void fnetorderstream::getFloat32(float& n) { getBytes(&n, 4); }
void fnetorderstream::getFloat64(double& n) { getBytes(&n, 8); }

// Little-endian on the file: the memory image on little-endian hosts.
void frnetorderstream::putBytes(const void* value, int size) {
  // The int16_t 258 (0x0102) is stored here as 02 01, and by the base class as 01 02.
  unsigned char bytes[8];
  std::memcpy(bytes, value, size);
  if (!kHostLittleEndian)
    reverse_bytes(bytes, size);
  write(reinterpret_cast<const char*>(bytes), size);
}

void frnetorderstream::getBytes(void* value, int size) {
  unsigned char bytes[8] = {0};
  read(reinterpret_cast<char*>(bytes), size);
  if (!kHostLittleEndian)
    reverse_bytes(bytes, size);
  std::memcpy(value, bytes, size);
}
