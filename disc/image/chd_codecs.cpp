#include "disc/image/chd_codecs.h"

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "bytes/byte_order.h"
#include "disc/image/chd_image.h"
#include "disc/image/chd_map.h"
#include "disc/image/sectors.h"

namespace qob::chd {
namespace {

constexpr std::uint32_t kCodecZlib = MakeTag("zlib");
constexpr std::uint32_t kCodecLzma = MakeTag("lzma");
constexpr std::uint32_t kCodecCdZlib = MakeTag("cdzl");
constexpr std::uint32_t kCodecCdLzma = MakeTag("cdlz");
constexpr std::uint32_t kCodecCdFlac = MakeTag("cdfl");

}  // namespace

// Decompressors kept between hunks: setting one up costs more than a small hunk's decoding.
struct Decoders {
  Decoders() = default;
  Decoders(const Decoders&) = delete;
  Decoders& operator=(const Decoders&) = delete;
  ~Decoders() {
    if (inflate_ready) inflateEnd(&inflater);
    lzma_end(&lzma);
  }
  z_stream inflater{};
  bool inflate_ready = false;
  lzma_stream lzma = LZMA_STREAM_INIT;
};

namespace {

// A raw deflate stream that must fill out exactly.
std::optional<std::string> Inflate(Decoders& d, std::span<const unsigned char> in, std::span<unsigned char> out) {
  if (!d.inflate_ready) {
    if (inflateInit2(&d.inflater, -MAX_WBITS) != Z_OK) return "the deflate decoder could not start";
    d.inflate_ready = true;
  } else if (inflateReset(&d.inflater) != Z_OK) {
    return "the deflate decoder could not start";
  }
  d.inflater.next_in = const_cast<Bytef*>(in.data());
  d.inflater.avail_in = static_cast<uInt>(in.size());
  d.inflater.next_out = out.data();
  d.inflater.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&d.inflater, Z_FINISH);
  if ((status != Z_STREAM_END && status != Z_BUF_ERROR && status != Z_OK) || d.inflater.avail_out != 0) {
    return "its deflate data is damaged";
  }
  return std::nullopt;
}

// A raw LZMA stream (no header, no end mark) with the settings chdman uses: lc 3, lp 0, pb 2; any dictionary as
// large as the output decodes it.
std::optional<std::string> Unlzma(Decoders& d, std::span<const unsigned char> in, std::span<unsigned char> out) {
  lzma_options_lzma options{};
  if (lzma_lzma_preset(&options, 0)) return "the LZMA decoder could not start";
  options.dict_size = std::max<std::uint32_t>(LZMA_DICT_SIZE_MIN, static_cast<std::uint32_t>(out.size()));
  options.lc = 3;
  options.lp = 0;
  options.pb = 2;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_raw_decoder(&d.lzma, filters) != LZMA_OK) return "the LZMA decoder could not start";
  d.lzma.next_in = in.data();
  d.lzma.avail_in = in.size();
  d.lzma.next_out = out.data();
  d.lzma.avail_out = out.size();
  while (d.lzma.avail_out > 0) {
    const std::size_t before_in = d.lzma.avail_in;
    const std::size_t before_out = d.lzma.avail_out;
    const lzma_ret status = lzma_code(&d.lzma, LZMA_RUN);
    if (status != LZMA_OK) break;
    if (d.lzma.avail_in == before_in && d.lzma.avail_out == before_out) break;
  }
  if (d.lzma.avail_out != 0) return "its LZMA data is damaged";
  return std::nullopt;
}

// FLAC frames without the stream's own header (16-bit stereo at 44,100 Hz, as CD audio), written out as big-endian
// samples. consumed is set to the bytes the frames took, where the next part of the hunk begins.
struct FlacJob {
  std::array<unsigned char, 42> header{};
  std::span<const unsigned char> data;
  std::uint64_t position = 0;  // in header then data
  std::span<unsigned char> out;
  std::size_t written = 0;
  bool failed = false;

  std::uint64_t Total() const { return header.size() + data.size(); }
};

FLAC__StreamDecoderReadStatus FlacRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], std::size_t* bytes,
                                       void* context) {
  auto& job = *static_cast<FlacJob*>(context);
  std::size_t done = 0;
  while (done < *bytes && job.position < job.Total()) {
    if (job.position < job.header.size()) {
      buffer[done++] = job.header[static_cast<std::size_t>(job.position++)];
      continue;
    }
    const std::size_t at = static_cast<std::size_t>(job.position - job.header.size());
    const std::size_t piece = std::min(*bytes - done, job.data.size() - at);
    std::memcpy(buffer + done, job.data.data() + at, piece);
    done += piece;
    job.position += piece;
  }
  *bytes = done;
  return done == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderTellStatus FlacTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* context) {
  *offset = static_cast<FlacJob*>(context)->position;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__bool FlacEof(const FLAC__StreamDecoder*, void* context) {
  const auto& job = *static_cast<FlacJob*>(context);
  return job.position >= job.Total();
}

FLAC__StreamDecoderWriteStatus FlacWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const channels[], void* context) {
  auto& job = *static_cast<FlacJob*>(context);
  if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
    job.failed = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  for (std::uint32_t i = 0; i < frame->header.blocksize && job.written + 4 <= job.out.size(); ++i) {
    for (int c = 0; c < 2; ++c) {
      const auto sample = static_cast<std::uint16_t>(channels[c][i]);
      job.out[job.written++] = static_cast<unsigned char>(sample >> 8);
      job.out[job.written++] = static_cast<unsigned char>(sample);
    }
  }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* context) {
  static_cast<FlacJob*>(context)->failed = true;
}

std::optional<std::string> Unflac(std::span<const unsigned char> in, std::span<unsigned char> out,
                                  std::size_t* consumed) {
  FlacJob job;
  job.data = in;
  job.out = out;
  // The stream header the frames lack: "fLaC", then one STREAMINFO block (the last) of 34 bytes giving the block
  // size chdman chose (a quarter of the hunk's bytes, halved until it is at most a sector's bytes), 44,100 Hz, two
  // channels, 16 bits.
  std::uint32_t block = static_cast<std::uint32_t>(out.size() / 4);
  while (block > kSectorBytes) block /= 2;
  const unsigned char head[] = {'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 0x22};
  std::memcpy(job.header.data(), head, sizeof head);
  for (int i : {8, 10}) {
    job.header[static_cast<std::size_t>(i)] = static_cast<unsigned char>(block >> 8);
    job.header[static_cast<std::size_t>(i) + 1] = static_cast<unsigned char>(block);
  }
  const unsigned char format[] = {0x0A, 0xC4, 0x42, 0xF0};  // 44100 Hz (20 bits), 2 channels, 16 bits, length unknown
  std::memcpy(&job.header[18], format, sizeof format);

  struct Deleter {
    void operator()(FLAC__StreamDecoder* d) const { FLAC__stream_decoder_delete(d); }
  };
  std::unique_ptr<FLAC__StreamDecoder, Deleter> decoder(FLAC__stream_decoder_new());
  if (!decoder) return "the FLAC decoder could not start";
  FLAC__stream_decoder_set_md5_checking(decoder.get(), false);
  if (FLAC__stream_decoder_init_stream(decoder.get(), FlacRead, nullptr, FlacTell, nullptr, FlacEof, FlacWrite, nullptr,
                                       FlacError, &job) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    return "the FLAC decoder could not start";
  }
  while (job.written < out.size() && !job.failed) {
    if (!FLAC__stream_decoder_process_single(decoder.get())) break;
    if (FLAC__stream_decoder_get_state(decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
  }
  if (job.failed || job.written < out.size()) return "its FLAC data is damaged";
  FLAC__uint64 position = 0;
  if (!FLAC__stream_decoder_get_decode_position(decoder.get(), &position) || position < job.header.size() ||
      position > job.Total()) {
    return "its FLAC data is damaged";
  }
  *consumed = static_cast<std::size_t>(position - job.header.size());
  return std::nullopt;
}

// The CD codecs store a hunk's frames as two streams: the sectors' 2352 bytes one after another, then the subcode's
// 96. The LZMA and deflate ones begin with a bit per frame (set where the sector's sync pattern and error
// correction bytes were dropped because they can be computed again) and the length of the sectors' stream.
std::optional<std::string> DecodeCdHunk(Decoders& d, std::uint32_t codec, std::span<const unsigned char> in,
                                        std::span<unsigned char> out) {
  if (out.size() % kChdFrameSize != 0) return "its hunks do not hold whole CD frames";
  const std::size_t frames = out.size() / kChdFrameSize;
  std::vector<unsigned char> sectors(frames * kSectorBytes);
  std::vector<unsigned char> subcode(frames * kSubcodeBytes);
  std::size_t subcode_start = 0;
  std::span<const unsigned char> dropped;
  if (codec == kCodecCdFlac) {
    if (auto damaged = Unflac(in, sectors, &subcode_start)) return damaged;
  } else {
    const std::size_t flag_bytes = (frames + 7) / 8;
    const std::size_t length_bytes = out.size() < 65536 ? 2 : 3;
    if (in.size() < flag_bytes + length_bytes) return "it is cut short";
    dropped = in.first(flag_bytes);
    const std::size_t sectors_length = static_cast<std::size_t>(BigEndian(&in[flag_bytes], length_bytes));
    const std::size_t start = flag_bytes + length_bytes;
    if (sectors_length > in.size() - start) return "it is cut short";
    const std::span<const unsigned char> packed = in.subspan(start, sectors_length);
    if (auto damaged = codec == kCodecCdLzma ? Unlzma(d, packed, sectors) : Inflate(d, packed, sectors)) return damaged;
    subcode_start = start + sectors_length;
  }
  if (auto damaged = Inflate(d, in.subspan(subcode_start), subcode)) return damaged;
  for (std::size_t f = 0; f < frames; ++f) {
    unsigned char* frame = out.data() + f * kChdFrameSize;
    std::memcpy(frame, &sectors[f * kSectorBytes], kSectorBytes);
    std::memcpy(frame + kSectorBytes, &subcode[f * kSubcodeBytes], kSubcodeBytes);
    // Only the sync pattern is put back: the error correction bytes stay zero, as nothing of the menu reads them
    // (a file system lies in the user data, which the codec keeps whole).
    if (!dropped.empty() && (dropped[f / 8] & (1u << (f % 8))) != 0)
      std::memcpy(frame, kSectorSync.data(), kSectorSync.size());
  }
  return std::nullopt;
}

}  // namespace

void DecodersDeleter::operator()(Decoders* decoders) const {
  delete decoders;
}

DecodersPtr MakeDecoders() {
  return DecodersPtr(new Decoders);
}

bool KnownCodec(std::uint32_t codec) {
  return codec == kCodecZlib || codec == kCodecLzma || codec == kCodecCdZlib || codec == kCodecCdLzma ||
         codec == kCodecCdFlac;
}

std::optional<std::string> DecodeHunk(Decoders& decoders, std::uint32_t codec, std::span<const unsigned char> in,
                                      std::span<unsigned char> out) {
  if (codec == kCodecZlib) return Inflate(decoders, in, out);
  if (codec == kCodecLzma) return Unlzma(decoders, in, out);
  return DecodeCdHunk(decoders, codec, in, out);
}

}  // namespace qob::chd
