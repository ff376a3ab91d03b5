/*
 * Compresses and inflates raw deflate data with two libraries: libdeflate where the whole input
 * and output are at hand, zlib where output is wanted piece by piece or its length is unknown.
 * Codec state is costly to make, so it is kept between calls: one spare compressor for the process
 * in an atomic slot, and one decompressor and one zlib stream per thread. CA_ZlibInflater takes
 * one successful Init, then any number of Inflate calls that continue where the last stopped;
 * CA_FlateInflate drives it in growing chunks. Functions that append to a CA_ZipBuffer cut it back
 * to its old size on failure.
 */
#include "base/zip/CA_Flate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <atomic>
#include <cstring>


bool CA_ZipBuffer::Reserve(size_t capacity) {
  if (capacity <= m_Capacity) return true;
  // Grows by half to keep repeated appends cheap: from 100, a request for 120 gives 150 and one
  // for 200 gives 200. Should the sum wrap, it falls below the request and is replaced by it.
  size_t grown = m_Capacity + m_Capacity / 2;
  if (grown < capacity) grown = capacity;
  void* block = CA_ReallocMemory(m_pData, grown);
  if (!block) {
    // The extra half is only a convenience, so the exact size is tried before giving up.
    block = CA_ReallocMemory(m_pData, capacity);
    if (!block) return false;
    grown = capacity;
  }
  m_pData = static_cast<uint8_t*>(block);
  m_Capacity = grown;
  return true;
}

bool CA_ZipBuffer::Resize(size_t size) {
  if (!Reserve(size)) return false;
  m_Size = size;
  return true;
}

bool CA_ZipBuffer::Append(const void* data, size_t size) {
  if (size == 0) return true;
  // Compared by subtraction, since m_Size + size could wrap and pass for a small request.
  if (size > SIZE_MAX - m_Size || !Reserve(m_Size + size)) return false;
  std::memcpy(m_pData + m_Size, data, size);
  m_Size += size;
  return true;
}

uint8_t* CA_ZipBuffer::Detach() {
  uint8_t* block = m_pData;
  m_pData = nullptr;
  // The capacity must be cleared with the pointer, or the next Reserve would report room in a null
  // block.
  m_Size = m_Capacity = 0;
  return block;
}

namespace {

voidpf ZlibAlloc(voidpf, uInt items, uInt size) {
  // Widened before multiplying, so the product is not cut to 32 bits where size_t is larger.
  return CA_AllocMemory((size_t)items * size);
}

void ZlibFree(voidpf, voidpf block) { CA_FreeMemory(block); }

// zlib counts in 32 bits; larger input is fed in steps.
constexpr size_t kZlibStep = (size_t)1 << 30;

// One compressor is kept for reuse: making one costs about half as much as
// compressing a small part.
std::atomic<libdeflate_compressor*> g_SpareCompressor{nullptr};

libdeflate_compressor* TakeCompressor() {
  // Taking empties the slot, so two threads cannot get the same compressor; the second makes its
  // own. Acquire pairs with the release on return, so the taker sees the state its last user left.
  libdeflate_compressor* compressor = g_SpareCompressor.exchange(nullptr, std::memory_order_acquire);
  return compressor ? compressor : libdeflate_alloc_compressor(6);
}

void ReturnCompressor(libdeflate_compressor* compressor) {
  libdeflate_compressor* empty = nullptr;
  // Succeeds only while the slot is empty; a compressor returned to a full slot is freed, so at
  // most one stays idle.
  if (!g_SpareCompressor.compare_exchange_strong(empty, compressor, std::memory_order_release))
    libdeflate_free_compressor(compressor);
}

void FreeStream(z_stream* stream) {
  inflateEnd(stream);
  CA_FreeMemory(stream);
}

// A thread keeps the state of the last inflater it ended (its window
// included) for the next one, reset.
struct SpareStream {
  z_stream* stream = nullptr;
  ~SpareStream() {
    if (stream) FreeStream(stream);
  }
};
thread_local SpareStream t_SpareStream;

struct DecompressorHolder {
  libdeflate_decompressor* decompressor = nullptr;
  ~DecompressorHolder() {
    if (decompressor) libdeflate_free_decompressor(decompressor);
  }
};

}  // namespace

CA_ZlibInflater::~CA_ZlibInflater() {
  if (!m_pStream) return;
  z_stream* stream = static_cast<z_stream*>(m_pStream);
  SpareStream& spare = t_SpareStream;
  // The stream goes to the thread that destroys the inflater. It is freed when that thread already
  // has a spare or the reset fails.
  if (!spare.stream && inflateReset(stream) == Z_OK) {
    spare.stream = stream;
    return;
  }
  FreeStream(stream);
}

bool CA_ZlibInflater::Init(const uint8_t* data, size_t size) {
  // A second Init is refused, as it would lose the stream already held.
  if (m_pStream) return false;
  SpareStream& spare = t_SpareStream;
  z_stream* stream = spare.stream;
  // Emptied at once, so a second inflater alive on this thread makes its own stream.
  spare.stream = nullptr;
  if (!stream) {
    stream = static_cast<z_stream*>(CA_AllocMemory(sizeof(z_stream)));
    if (!stream) return false;
    std::memset(stream, 0, sizeof *stream);
    stream->zalloc = ZlibAlloc;
    stream->zfree = ZlibFree;
    // Negative window bits select raw deflate, with no zlib header or checksum.
    if (inflateInit2(stream, -MAX_WBITS) != Z_OK) {
      CA_FreeMemory(stream);
      return false;
    }
  }
  // A reset keeps the input fields of the stream's last use.
  stream->next_in = nullptr;
  stream->avail_in = 0;
  m_pStream = stream;
  m_pInput = data;
  m_InputLeft = size;
  return true;
}

int CA_ZlibInflater::Inflate(uint8_t* out, size_t room, size_t* produced) {
  *produced = 0;
  z_stream* stream = static_cast<z_stream*>(m_pStream);
  if (!stream) return kFailed;
  while (room > 0) {
    if (stream->avail_in == 0 && m_InputLeft > 0) {
      size_t step = m_InputLeft < kZlibStep ? m_InputLeft : kZlibStep;
      stream->next_in = const_cast<Bytef*>(m_pInput);
      stream->avail_in = (uInt)step;
      m_pInput += step;
      m_InputLeft -= step;
    }
    size_t step = room < kZlibStep ? room : kZlibStep;
    stream->next_out = out + *produced;
    stream->avail_out = (uInt)step;
    int status = inflate(stream, Z_NO_FLUSH);
    size_t got = step - stream->avail_out;
    *produced += got;
    room -= got;
    if (status == Z_STREAM_END) return kEnd;
    // Z_BUF_ERROR only says that this call made no progress; the next line decides whether more
    // input could help.
    if (status != Z_OK && status != Z_BUF_ERROR) return kFailed;
    // No output and no input left before the end marker means the stream was cut short.
    if (got == 0 && stream->avail_in == 0 && m_InputLeft == 0) return kFailed;
  }
  // A full room says nothing about the end: even if all the data is out, the end marker may be
  // unread, and a further call with room is needed to see it.
  return kMore;
}

uint64_t CA_FlateInflatedBound(uint64_t compressedSize) {
  // Dividing the cap instead of multiplying the size keeps huge sizes from overflowing. Below it,
  // 100 bytes give 100 * 1032 + 1024 = 104224.
  if (compressedSize >= kCA_FlateMaxInflated / kCA_FlateMaxRatio) return kCA_FlateMaxInflated;
  uint64_t bound = compressedSize * kCA_FlateMaxRatio + 1024;
  return bound < kCA_FlateMaxInflated ? bound : kCA_FlateMaxInflated;
}

uint32_t CA_Crc32(uint32_t crc, const void* data, size_t size) {
  // libdeflate returns the initial value for a null buffer, which would lose a running CRC when an
  // empty piece has no data.
  return size ? libdeflate_crc32(crc, data, size) : crc;
}

// Level 6 is zlib's default; libdeflate's level 6 compresses as well in about
// half the time (bench_zip measures both).
bool CA_FlateCompress(const uint8_t* data, size_t size, CA_ZipBuffer& out) {
  static const uint8_t kNothing = 0;
  // Null must come with size 0; empty input still gives a short valid stream.
  if (!data) data = &kNothing;
  libdeflate_compressor* compressor = TakeCompressor();
  if (!compressor) return false;
  size_t bound = libdeflate_deflate_compress_bound(compressor, size);
  size_t old = out.Size();
  bool ok = false;
  if (bound <= SIZE_MAX - old && out.Resize(old + bound)) {
    size_t written = libdeflate_deflate_compress(compressor, data, size, out.Data() + old, bound);
    ok = written > 0;
    // Trims the worst-case room to what was written, or back to the old size; shrinking needs no
    // memory and cannot fail.
    out.Resize(ok ? old + written : old);
  }
  ReturnCompressor(compressor);
  return ok;
}

bool CA_FlateInflateExact(const uint8_t* data, size_t size, uint8_t* out, size_t length) {
  // Making a decompressor costs about as much as inflating a small part; a
  // thread keeps one, which holds no state between calls.
  thread_local DecompressorHolder holder;
  if (!holder.decompressor) holder.decompressor = libdeflate_alloc_decompressor();
  if (!holder.decompressor) return false;
  // With no place given for the actual size, libdeflate treats output shorter than `length` as an
  // error, just as it does output that would not fit.
  return libdeflate_deflate_decompress(holder.decompressor, data, size, out, length, nullptr) == LIBDEFLATE_SUCCESS;
}

bool CA_FlateInflate(const uint8_t* data, size_t size, size_t maxSize, CA_ZipBuffer& out) {
  CA_ZlibInflater inflater;
  if (!inflater.Init(data, size)) return false;
  size_t start = out.Size();
  size_t chunk = size * 4 < 65536 ? 65536 : size * 4;
  for (;;) {
    // Never above maxSize, as a pass that exceeds it returns below, so the subtraction cannot
    // wrap. With maxSize 100000 and a chunk of 65536, the first pass asks for 65536 bytes and the
    // next for 34464 + 1. A maxSize of 0 still asks for one byte, which lets an empty stream reach
    // its end.
    size_t produced = out.Size() - start;
    size_t room = maxSize - produced;
    if (room > chunk) room = chunk;
    // One byte more than allowed shows an overlong stream.
    size_t ask = room + (produced + room == maxSize ? 1 : 0);
    size_t old = out.Size();
    if (!out.Resize(old + ask)) {
      out.Resize(start);
      return false;
    }
    size_t got = 0;
    int status = inflater.Inflate(out.Data() + old, ask, &got);
    out.Resize(old + got);
    if (out.Size() - start > maxSize || status == CA_ZlibInflater::kFailed) {
      // Drops what this call added and keeps the caller's earlier bytes.
      out.Resize(start);
      return false;
    }
    if (status == CA_ZlibInflater::kEnd) return true;
    if (chunk < ((size_t)1 << 24)) chunk *= 2;
  }
}
