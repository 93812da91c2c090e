// PNG images as icons hold them, written at test time by Pillow, ImageMagick and a small writer over
// Python's zlib that sets every row's filter: the icon's own PNG decoder takes the 8-bit kinds and
// decodes them exactly as Qt's reader does; the kinds it leaves to Qt's reader (16 bits, fewer than 8,
// interlaced) and damaged streams read as they did before it, an image or the same refusal.

#include "ForeignFiles.hpp"
#include "ImageLimits.hpp"
#include "PngDecoder.hpp"
#include "PngEntries.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <optional>

namespace {

// Writes every file of the tests into the folder given: Pillow's and the zlib writer's.
const char* const WriterScript = R"(
import random, struct, sys, zlib
from PIL import Image

def pattern(w, h, seed):
    # Gradients that the row filters predict, noise where they do not, and every kind of alpha.
    rnd = random.Random(seed)
    px = []
    for y in range(h):
        for x in range(w):
            noise = rnd.randrange(256)
            r = (x * 7 + y * 3) & 255
            g = (x * y + noise // 8) & 255
            b = noise if (x + y) % 5 == 0 else (255 - x * 5) & 255
            a = (0, 255, 64 + (x * 13 + y) % 160)[(x * 3 + y) % 3]
            px.append((r, g, b, a))
    im = Image.new('RGBA', (w, h))
    im.putdata(px)
    return im

def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))

def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c

def filtered(kind, row, prior, bpp):
    out = bytearray(len(row))
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prior[i]
        c = prior[i - bpp] if i >= bpp else 0
        out[i] = (x - (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]) & 255
    return bytes([kind]) + bytes(out)

# Rows filtered in turn by the filters given, the stream cut into four image data chunks or more.
def write_zlib(path, im, filters, trns=None):
    colour_type, bpp = {'L': (0, 1), 'RGB': (2, 3), 'P': (3, 1), 'LA': (4, 2), 'RGBA': (6, 4)}[im.mode]
    w, h = im.size
    data = im.tobytes()
    prior, raw = bytes(w * bpp), b''
    for y in range(h):
        row = data[y * w * bpp:(y + 1) * w * bpp]
        raw += filtered(filters[y % len(filters)], row, prior, bpp)
        prior = row
    stream = zlib.compress(raw, 9)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, colour_type, 0, 0, 0))
    if im.mode == 'P':
        png += chunk(b'PLTE', bytes(im.getpalette()[:3 * (max(data) + 1)]))
    if trns is not None:
        png += chunk(b'tRNS', trns)
    png += chunk(b'tEXt', b'Comment\x00between the header and the data')
    step = max(16, len(stream) // 4)
    for i in range(0, len(stream), step):
        png += chunk(b'IDAT', stream[i:i + step])
    open(path, 'wb').write(png + chunk(b'IEND', b''))

out = sys.argv[1]
for w, h in ((1, 1), (37, 5), (3, 17), (256, 256)):
    name = '%dx%d' % (w, h)
    base = pattern(w, h, w * 1000 + h)
    with open('%s/src-%s.pam' % (out, name), 'wb') as f:
        f.write(b'P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n' % base.size)
        f.write(base.tobytes())
    path = lambda writer, kind: '%s/%s-%s-%s.png' % (out, writer, kind, name)
    rgb = base.convert('RGB')
    grey = base.convert('L')
    palette = rgb.quantize(colors=256)
    key = rgb.getpixel((w // 2, h // 2))
    alphas = bytes((0, 128, 255, 7) * 64)[:len(palette.getpalette()) // 3]
    base.save(path('pillow', 'rgba'))
    rgb.save(path('pillow', 'rgb'))
    rgb.save(path('pillow', 'rgb-trns'), transparency=key)
    grey.save(path('pillow', 'grey'))
    grey.save(path('pillow', 'grey-trns'), transparency=grey.getpixel((w // 2, h // 2)))
    base.convert('LA').save(path('pillow', 'greyalpha'))
    palette.save(path('pillow', 'palette'), bits=8)
    palette.save(path('pillow', 'palette-trns'), transparency=alphas, bits=8)
    grey.convert('I').point(lambda v: v * 257).convert('I;16').save(path('pillow', 'grey16'))
    grey.convert('1').save(path('pillow', 'bilevel'))
    palette.save(path('pillow', 'palette4'), bits=4)
    # Each filter on rows of every kind, the first row too (in the reversed order).
    for order, filters in (('', (0, 1, 2, 3, 4)), ('-reversed', (4, 3, 2, 1, 0))):
        for kind, im in (('rgba', base), ('rgb', rgb), ('grey', grey), ('greyalpha', base.convert('LA')),
                         ('palette', palette)):
            if w * h < 65536 or order == '':
                write_zlib(path('zlib', kind + order), im, filters)
    write_zlib(path('zlib', 'rgb-trns'), rgb, (4, 1, 2), struct.pack('>HHH', *key))
    write_zlib(path('zlib', 'grey-trns'), grey, (3, 2), struct.pack('>H', grey.getpixel((w // 2, h // 2))))
    write_zlib(path('zlib', 'palette-trns'), palette, (1, 4), alphas[:max(palette.tobytes()) + 1])
)";

// ImageMagick's files from the same sources: its adaptive filters, palettes and kinds beyond 8 bits.
const char* const MagickScript = R"(
for n in 1x1 37x5 3x17 256x256; do
  convert src-$n.pam PNG32:magick-rgba-$n.png
  convert src-$n.pam -alpha off PNG24:magick-rgb-$n.png
  convert src-$n.pam -colorspace Gray -alpha off -define png:color-type=0 -define png:bit-depth=8 magick-grey-$n.png
  convert src-$n.pam -colorspace Gray -define png:color-type=4 -define png:bit-depth=8 magick-greyalpha-$n.png
  convert src-$n.pam -alpha off -colors 256 PNG8:magick-palette-$n.png
  convert src-$n.pam -channel A -threshold 50% +channel PNG8:magick-palette-trns-$n.png
  convert src-$n.pam -interlace PNG PNG32:magick-interlaced-$n.png
  convert src-$n.pam -depth 16 PNG64:magick-rgba16-$n.png
done
)";

// What a file's header and chunks say, for a case to cover the kind it names.
struct TPngKind
{
    // The four fields are read from the file itself (KindOf), so a case checks that its writer
    // really produced the kind it names. With the defaults, {8, 2} reads as 8-bit RGB, not
    // interlaced, with no tRNS.
    int BitDepth = 0;
    int ColourType = 0;
    bool Interlaced = false;
    bool Transparency = false;

    // Comparing all four fields lets ASSERT_EQ stop on a file whose writer picked another depth or
    // colour type, instead of testing some other path under the case's name.
    bool operator==(const TPngKind&) const = default;
};

// Prints a kind in gtest's failure messages, e.g. "bit depth 8, colour type 3, tRNS".
std::ostream& operator<<(std::ostream& Out, const TPngKind& Kind)
{
    return Out << "bit depth " << Kind.BitDepth << ", colour type " << Kind.ColourType
               << (Kind.Interlaced ? ", interlaced" : "") << (Kind.Transparency ? ", tRNS" : "");
}

// The header chunk's body starts at byte 16 (8 signature bytes, 4 of length, 4 of type). Width is
// at 16–19 and height at 20–23, so byte 24 is the bit depth, 25 the colour type and 28 the
// interlace method. at() throws on a stream of 28 bytes or fewer. Transparency is any occurrence
// of the four letters anywhere in the bytes.
TPngKind KindOf(const std::string& Png)
{
    return {std::uint8_t(Png.at(24)), std::uint8_t(Png.at(25)), Png.at(28) != 0,
            Png.find("tRNS") != std::string::npos};
}

// A file and whether the icon's own decoder takes it (else Qt's reader decodes it).
struct TPngCase
{
    // Joined with a size as Prefix-Size.png, e.g. "pillow-rgba-37x5.png", the name the writer
    // script's path lambda gives.
    std::string Prefix;
    TPngKind Kind;
    // True when DecodeOwnPng must return an image; false when it must return a null one and leave
    // the stream to Qt's reader.
    bool Own;
};

// Every named kind is 8-bit and not interlaced; the Key and Alpha kinds add the tRNS flag.
const TPngKind Rgba{8, 6}, Rgb{8, 2}, RgbKey{8, 2, false, true}, Grey{8, 0}, GreyKey{8, 0, false, true},
    GreyAlpha{8, 4}, Palette{8, 3}, PaletteAlpha{8, 3, false, true};

// Each prefix is read at every size in Sizes; the cases with Own false are those of 16 bits, of
// fewer than 8, or interlaced.
const std::vector<TPngCase> PngCases = {
    {"pillow-rgba", Rgba, true},
    {"pillow-rgb", Rgb, true},
    {"pillow-rgb-trns", RgbKey, true},
    {"pillow-grey", Grey, true},
    {"pillow-grey-trns", GreyKey, true},
    {"pillow-greyalpha", GreyAlpha, true},
    {"pillow-palette", Palette, true},
    {"pillow-palette-trns", PaletteAlpha, true},
    {"pillow-grey16", {16, 0}, false},
    {"pillow-bilevel", {1, 0}, false},
    {"pillow-palette4", {4, 3}, false},
    {"zlib-rgba", Rgba, true},
    {"zlib-rgb", Rgb, true},
    {"zlib-grey", Grey, true},
    {"zlib-greyalpha", GreyAlpha, true},
    {"zlib-palette", Palette, true},
    {"zlib-rgba-reversed", Rgba, true},
    {"zlib-rgb-reversed", Rgb, true},
    {"zlib-grey-reversed", Grey, true},
    {"zlib-greyalpha-reversed", GreyAlpha, true},
    {"zlib-palette-reversed", Palette, true},
    {"zlib-rgb-trns", RgbKey, true},
    {"zlib-grey-trns", GreyKey, true},
    {"zlib-palette-trns", PaletteAlpha, true},
    {"magick-rgba", Rgba, true},
    {"magick-rgb", Rgb, true},
    {"magick-grey", Grey, true},
    {"magick-greyalpha", GreyAlpha, true},
    {"magick-palette", Palette, true},
    {"magick-palette-trns", PaletteAlpha, true},
    {"magick-interlaced", {8, 6, true}, false},
    {"magick-rgba16", {16, 6}, false},
};

// The sizes both scripts loop over; 256x256 also serves LargerThanAnIconGoesToQtsReader, which
// sets the side limit on either side of 256.
const std::vector<std::string> Sizes = {"1x1", "37x5", "3x17", "256x256"};

// The route every PNG entry took before the icon's own decoder: Qt's reader, the image as ARGB32; a
// null image where it refused the stream.
QImage QtReads(const std::string& Png)
{
    // Copies the bytes into a QByteArray behind a QBuffer, which must be opened read-only before
    // QImageReader can read from it.
    QByteArray Raw(Png.data(), static_cast<qsizetype>(Png.size()));
    QBuffer Buffer(&Raw);
    Buffer.open(QIODevice::ReadOnly);
    // Naming "png" makes the reader use its PNG handler rather than guess the format.
    QImageReader Reader(&Buffer, "png");
    const QImage Image = Reader.read();
    // Gives the results one pixel format for Difference; a null image (a refusal) is returned as
    // it is.
    return Image.isNull() ? Image : Image.convertToFormat(QImage::Format_ARGB32);
}

// A view of the string's bytes that owns nothing: the string must outlive every use of the span.
TByteSpan Span(const std::string& Bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size()};
}

// What the icon's PNG route makes of a stream: its image, or nothing when it refuses it (as
// EInvalidGraphic; any other exception fails the test).
std::optional<QImage> EntryReads(const std::string& Png)
{
    try {
        // Only EInvalidGraphic becomes nullopt; any other exception leaves the function and gtest
        // reports the test as failed.
        return DecodePngImage(Span(Png), "entry.png");
    } catch (const EInvalidGraphic&) {
        return std::nullopt;
    }
}

class ForeignPngTest : public testing::Test
{
protected:
    // Runs once before the suite's tests, so the files are written once for all of them. A failure
    // is kept in Failure rather than asserted, and each test's SetUp then fails with it.
    static void SetUpTestSuite()
    {
        Dir = new TempDir;
        // Python and ImageMagick's convert must both be installed; the first one missing ends
        // set-up with its message in Failure.
        for (const std::string& Program : {Python, std::string("convert")}) {
            Failure = Installed(*Dir, Program);
            if (!Failure.empty())
                return;
        }
        Dir->Write("writer.py", WriterScript);
        Dir->Write("magick.sh", MagickScript);
        // The writer gets the folder as its argument. The shell script uses names relative to that
        // folder, so it runs after a cd there, and only once the writer has succeeded, since it
        // converts the src-*.pam files the writer leaves.
        const std::string Folder = Quote(Dir->Path().string());
        Failure = RunShell(*Dir, Python + " " + Quote(Dir->File("writer.py")) + " " + Folder);
        if (Failure.empty())
            Failure = RunShell(*Dir, "cd " + Folder + " && sh magick.sh");
    }
    // Deletes the folder made in SetUpTestSuite, which exists even when set-up stopped early.
    static void TearDownTestSuite()
    {
        delete Dir;
        Dir = nullptr;
    }
    // The assertion ends the test at once, so no test reads files that were never written.
    void SetUp() override { ASSERT_EQ(Failure, "") << "writing the PNG files failed"; }

    // The whole content of a file in the suite's folder, by name.
    static std::string File(const std::string& Name) { return ReadText(Dir->File(Name)); }

    static TempDir* Dir;
    static std::string Failure;
};

// Static members, shared by every test of the suite between set-up and tear-down.
TempDir* ForeignPngTest::Dir = nullptr;
std::string ForeignPngTest::Failure;

TEST_F(ForeignPngTest, EveryKindDecodesAsQtReadsIt)
{
    // There are 32 cases at 4 sizes, minus the five reversed prefixes at 256x256: 128 − 5 = 123
    // files. The script writes the reversed files only while w * h < 65536, and 256 x 256 is
    // exactly 65536.
    for (const TPngCase& Case : PngCases)
        for (const std::string& Size : Sizes) {
            // The reversed filter orders are written for the small sizes only.
            if (Size == "256x256" && Case.Prefix.ends_with("-reversed"))
                continue;
            const std::string Name = Case.Prefix + "-" + Size + ".png";
            SCOPED_TRACE(Name);
            const std::string Png = File(Name);
            // 33 bytes are the signature (8) plus a whole header chunk (4 + 4 + 13 + 4); a longer
            // file holds every byte KindOf reads.
            ASSERT_GT(Png.size(), 33u) << "not written";
            // A tool that writes another kind for the same request fails here.
            ASSERT_EQ(KindOf(Png), Case.Kind);
            const QImage Expected = QtReads(Png);
            // Qt's reader is the reference, so every file here must read there.
            ASSERT_FALSE(Expected.isNull());

            // A null image means the own decoder leaves the stream to Qt's reader, not that the
            // stream is bad.
            const QImage Own = DecodeOwnPng(Span(Png), MaxIconSide, Name);
            // Null exactly for the kinds the case marks as not its own.
            EXPECT_EQ(Own.isNull(), !Case.Own);
            if (!Own.isNull()) {
                EXPECT_EQ(Difference(Own, Expected), "");
            }
            // The icon's route, whichever decoder it takes.
            const std::optional<QImage> Entry = EntryReads(Png);
            // Whichever decoder takes it, the entry route must give an image of every kind, with
            // Qt's pixels.
            ASSERT_TRUE(Entry.has_value());
            EXPECT_EQ(Difference(*Entry, Expected), "");
        }
}

TEST_F(ForeignPngTest, LargerThanAnIconGoesToQtsReader)
{
    // The file is 256 pixels a side. A limit of 255 leaves it to Qt's reader (null) and a limit of
    // 256 decodes it, so a side equal to the limit is taken.
    const std::string Png = File("zlib-rgba-256x256.png");
    EXPECT_TRUE(DecodeOwnPng(Span(Png), 255, "entry.png").isNull());
    EXPECT_FALSE(DecodeOwnPng(Span(Png), 256, "entry.png").isNull());
}

// The bits of a CRC-32 as PNG chunks carry it.
std::uint32_t Crc32(const std::string& Bytes)
{
    // Bitwise CRC-32 with the reflected polynomial, starting from all ones and complemented at the
    // end. This is the value zlib.crc32 gives the script; an empty input gives 0.
    std::uint32_t Crc = 0xFFFFFFFFu;
    for (unsigned char C : Bytes) {
        Crc ^= C;
        for (int K = 0; K < 8; ++K)
            Crc = Crc & 1 ? 0xEDB88320u ^ (Crc >> 1) : Crc >> 1;
    }
    return ~Crc;
}

std::string Be32Bytes(std::uint32_t V)
{
    // Most significant byte first, as PNG stores lengths and CRCs: 38 gives the bytes 00 00 00 26.
    // Each char keeps only the low 8 bits.
    return {char(V >> 24), char(V >> 16), char(V >> 8), char(V)};
}

struct TChunkBytes
{
    std::string Type;
    std::string Body;
};

std::vector<TChunkBytes> ChunksOf(const std::string& Png)
{
    // Splits a stream into chunks after the 8-byte signature and drops their CRCs; Assemble
    // computes new ones.
    std::vector<TChunkBytes> Chunks;
    // Each chunk needs 12 bytes (length, type, CRC) besides its body; when fewer are left the loop
    // ends, and the remaining bytes are ignored.
    for (std::size_t Pos = 8; Pos + 12 <= Png.size();) {
        const std::size_t Length = std::uint8_t(Png[Pos]) << 24 | std::uint8_t(Png[Pos + 1]) << 16 |
                                   std::uint8_t(Png[Pos + 2]) << 8 | std::uint8_t(Png[Pos + 3]);
        // substr shortens a body whose stated length runs past the end, so a cut stream still
        // splits.
        Chunks.push_back({Png.substr(Pos + 4, 4), Png.substr(Pos + 8, Length)});
        Pos += 12 + Length;
    }
    return Chunks;
}

std::string ChunkBytes(const TChunkBytes& Chunk)
{
    // The length counts the body only; the CRC covers type and body but not the length.
    return Be32Bytes(std::uint32_t(Chunk.Body.size())) + Chunk.Type + Chunk.Body +
           Be32Bytes(Crc32(Chunk.Type + Chunk.Body));
}

// The signature and the chunks, each with its CRC.
std::string Assemble(const std::vector<TChunkBytes>& Chunks)
{
    std::string Png = "\x89PNG\r\n\x1a\n";
    for (const TChunkBytes& Chunk : Chunks)
        Png += ChunkBytes(Chunk);
    return Png;
}

// The stream with Edit applied to its chunks, their CRCs made right again.
std::string Edited(const std::string& Png, const std::function<void(std::vector<TChunkBytes>&)>& Edit)
{
    // Because the CRCs are recomputed, an edit damages only the structure; a damage that needs a
    // wrong CRC changes the bytes directly instead.
    std::vector<TChunkBytes> Chunks = ChunksOf(Png);
    Edit(Chunks);
    return Assemble(Chunks);
}

// Nth counts matches from 0, so Nth 1 is the second chunk of Type; because of &&, Nth-- runs only
// on a match. Too few matches throw std::runtime_error, which fails the test.
TChunkBytes& Find(std::vector<TChunkBytes>& Chunks, const std::string& Type, int Nth = 0)
{
    for (TChunkBytes& Chunk : Chunks)
        if (Chunk.Type == Type && Nth-- == 0)
            return Chunk;
    throw std::runtime_error("no " + Type + " chunk");
}

TChunkBytes& LastImageData(std::vector<TChunkBytes>& Chunks)
{
    // Searches from the back for the last image data chunk. The result is dereferenced unchecked,
    // so Chunks must hold one.
    return *std::find_if(Chunks.rbegin(), Chunks.rend(),
                         [](const TChunkBytes& K) { return K.Type == "IDAT"; });
}

void SetBe32(std::string& Bytes, std::size_t At, std::uint32_t V)
{
    // Overwrites four bytes in place; the string keeps its length.
    Bytes.replace(At, 4, Be32Bytes(V));
}

struct TDamage
{
    std::string Name;
    // Takes the intact stream and returns a damaged copy.
    std::function<std::string(const std::string&)> Apply;
    // A chunk states more than a gigabyte past the stream's end: Qt's reader refused such a stream
    // after allocating what the chunk states, so it is not run here, and the stream must be refused.
    bool Bomb = false;
};

// Damages to a stream the own decoder takes; none of them may get past it.
std::vector<TDamage> Damages()
{
    // Wraps a chunk edit as a damage from stream to stream; F is captured by value, so the damage
    // outlives this call.
    auto Edit = [](std::function<void(std::vector<TChunkBytes>&)> F) {
        return [F](const std::string& Png) { return Edited(Png, F); };
    };
    auto Truncate = [](double Share) {
        return [Share](const std::string& Png) {
            // Keeps the given share of the bytes, rounded down: a third of a 600-byte file keeps
            // 200.
            return Png.substr(0, std::size_t(double(Png.size()) * Share));
        };
    };
    // The offsets below are those of the intact stream. The header chunk ends at byte 33, so a cut
    // at 24 keeps only its width and height. The end chunk is the last 12 bytes: a length of 0,
    // its type and its CRC.
    return {
        {"signature only", [](const std::string& Png) { return Png.substr(0, 8); }},
        {"cut in the header", [](const std::string& Png) { return Png.substr(0, 24); }},
        {"cut at a third", Truncate(1.0 / 3)},
        {"cut at two thirds", Truncate(2.0 / 3)},
        {"no end chunk", [](const std::string& Png) { return Png.substr(0, Png.size() - 12); }},
        {"end chunk cut", [](const std::string& Png) { return Png.substr(0, Png.size() - 2); }},
        {"header CRC wrong",
         [](const std::string& Png) {
             std::string P = Png;
             // Byte 29 (8 + 4 + 4 + 13) is the first byte of the header chunk's CRC.
             P[29] ^= 1;
             return P;
         }},
        {"chunk length past the end",
         [](const std::string& Png) {
             std::string P = Png;
             // Byte 33 is the length of the chunk after the header, here the writer's tEXt.
             // 0x7FFFFFF0 stays under 2^31 yet lies more than a gigabyte past the end, hence the
             // bomb flag.
             SetBe32(P, 33, 0x7FFFFFF0u);
             return P;
         },
         true},
        {"chunk length beyond 2^31",
         [](const std::string& Png) {
             std::string P = Png;
             // A stated length above 2^31 is not marked as a bomb, so this stream is compared with
             // the earlier route.
             SetBe32(P, 33, 0xFFFFFFF0u);
             return P;
         }},
        {"a bit of the stream flipped", Edit([](auto& C) { Find(C, "IDAT", 1).Body[3] ^= 0x10; })},
        {"stream's checksum wrong", Edit([](auto& C) {
             // The last byte of the last image data chunk ends the zlib stream's Adler-32
             // checksum, so only the checksum is wrong.
             TChunkBytes& Last = LastImageData(C);
             Last.Body.back() = char(Last.Body.back() ^ 1);
         })},
        {"image data missing",
         Edit([](auto& C) { std::erase_if(C, [](const TChunkBytes& K) { return K.Type == "IDAT"; }); })},
        {"image data chunk missing", Edit([](auto& C) {
             // The image data chunks stand together, so the first one + 1 is the second; erasing
             // it leaves a gap inside the compressed stream.
             C.erase(std::find_if(C.begin(), C.end(), [](const TChunkBytes& K) { return K.Type == "IDAT"; }) +
                     1);
         })},
        {"bytes after the stream", Edit([](auto& C) { LastImageData(C).Body += "tail"; })},
        {"image data split by another chunk", Edit([](auto& C) {
             auto Second =
                 std::find_if(C.begin(), C.end(), [](const TChunkBytes& K) { return K.Type == "IDAT"; }) + 1;
             // An explicit length of 14 keeps the NUL between keyword and text; a plain literal
             // would end at it.
             C.insert(Second, {"tEXt", std::string("Comment\0inside", 14)});
         })},
        {"one pixel wider", Edit([](auto& C) { SetBe32(Find(C, "IHDR").Body, 0, 38); })},
        {"one pixel narrower", Edit([](auto& C) { SetBe32(Find(C, "IHDR").Body, 0, 36); })},
        {"one row more", Edit([](auto& C) { SetBe32(Find(C, "IHDR").Body, 4, 6); })},
        {"width 0", Edit([](auto& C) { SetBe32(Find(C, "IHDR").Body, 0, 0); })},
        {"bit depth 7", Edit([](auto& C) { Find(C, "IHDR").Body[8] = 7; })},
        {"colour type 5", Edit([](auto& C) { Find(C, "IHDR").Body[9] = 5; })},
        {"other compression", Edit([](auto& C) { Find(C, "IHDR").Body[10] = 1; })},
        {"other filter method", Edit([](auto& C) { Find(C, "IHDR").Body[11] = 1; })},
        {"chunk name not of letters", Edit([](auto& C) { Find(C, "tEXt").Type = "t3Xt"; })},
        {"chunk after the image data past the end",
         [](const std::string& Png) {
             // Drops the end chunk (12 bytes) and appends a tEXt whose length, 0x6C000000 (about
             // 1.8 billion), far exceeds the three bytes that follow.
             return Png.substr(0, Png.size() - 12) + Be32Bytes(0x6C000000) + "tEXtabc";
         },
         true},
        {"image data chunk past the end",
         [](const std::string& Png) {
             std::string P = Png;
             // rfind finds the last chunk's type, four bytes after its length field; 0x10000 is
             // 65536, more than the whole 37x5 file.
             SetBe32(P, P.rfind("IDAT") - 4, 0x10000);
             return P;
         }},
        {"unknown critical chunk", Edit([](auto& C) {
             // An upper-case first letter marks a chunk as critical, which PNG decoders may not
             // skip when they do not know it.
             C.insert(C.begin() + 1, {"ABCD", "data"});
         })},
        {"header given twice", Edit([](auto& C) {
             const TChunkBytes Ihdr = C.front();
             // A copy of the header, placed right after it.
             C.insert(C.begin() + 1, Ihdr);
         })},
        {"end chunk with data", Edit([](auto& C) { C.back().Body = "x"; })},
    };
}

// The route every PNG entry took before the icon's own decoder: the header's size checked, Qt's reader,
// and its image's size checked against the header's.
std::optional<QImage> ReadBefore(const std::string& Png)
{
    TImageSize Size;
    try {
        // The header's size must read, and Qt's image must have that size; any mismatch counts as
        // a refusal.
        Size = ReadPngSize(Span(Png), "entry.png");
    } catch (const EInvalidGraphic&) {
        return std::nullopt;
    }
    const QImage Image = QtReads(Png);
    if (Image.isNull() || Image.width() != Size.Width || Image.height() != Size.Height)
        return std::nullopt;
    return Image;
}

void ExpectReadAsBefore(const std::string& Png)
{
    // A stream must be refused by both routes or read by both, with the same pixels.
    const std::optional<QImage> Before = ReadBefore(Png);
    const std::optional<QImage> Now = EntryReads(Png);
    ASSERT_EQ(Now.has_value(), Before.has_value());
    if (Now) {
        EXPECT_EQ(Difference(*Now, *Before), "");
    }
}

TEST_F(ForeignPngTest, DamagedStreamsReadAsBefore)
{
    const std::string Png = File("zlib-rgba-37x5.png");
    // The minimum is seven chunks: header, tEXt, four image data chunks and the end. Several
    // damages need a second image data chunk.
    ASSERT_GE(ChunksOf(Png).size(), 7u) << "four image data chunks or more";
    for (const TDamage& Damage : Damages()) {
        SCOPED_TRACE(Damage.Name);
        const std::string Damaged = Damage.Apply(Png);
        // No damage may get past the own decoder; what the entry route then makes of it is
        // compared with the earlier route.
        EXPECT_TRUE(DecodeOwnPng(Span(Damaged), MaxIconSide, "entry.png").isNull());
        // Bomb streams are never given to the earlier route; the entry route alone must refuse
        // them.
        if (Damage.Bomb)
            EXPECT_EQ(EntryReads(Damaged), std::nullopt);
        else
            ExpectReadAsBefore(Damaged);
    }
}

// Palettes and transparency out of place: the own decoder leaves them to Qt's reader.
TEST_F(ForeignPngTest, PalettesAndTransparencyOutOfPlaceReadAsBefore)
{
    // The palette file's chunks run: header, PLTE, tRNS, tEXt, image data, end. The RGB file has a
    // tRNS but no PLTE; the grey and RGBA files have neither.
    const std::string Palette = File("zlib-palette-trns-37x5.png");
    const std::string Rgb = File("zlib-rgb-trns-37x5.png");
    const std::string Grey = File("zlib-grey-37x5.png");
    const std::string Rgba = File("zlib-rgba-37x5.png");
    // Removes every chunk of Type.
    auto Erase = [](std::vector<TChunkBytes>& C, const std::string& Type) {
        std::erase_if(C, [&](const TChunkBytes& K) { return K.Type == Type; });
    };
    // Moves the chunk of Type to index To, or before the end chunk when To is negative.
    auto Move = [](std::vector<TChunkBytes>& C, const std::string& Type, std::ptrdiff_t To) {
        // Takes the first chunk of Type, which must exist, since the iterator is dereferenced
        // unchecked.
        auto It = std::find_if(C.begin(), C.end(), [&](const TChunkBytes& K) { return K.Type == Type; });
        const TChunkBytes Chunk = *It;
        C.erase(It);
        // The insertion comes after the erase, so in the palette file moving tRNS to 1 puts it
        // between the header and PLTE.
        C.insert(To < 0 ? C.end() - 1 : C.begin() + To, Chunk);
    };
    // Each case is built from an intact file, and every CRC is recomputed except where a case
    // changes bytes directly.
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"palette missing", Edited(Palette, [&](auto& C) { Erase(C, "tRNS"), Erase(C, "PLTE"); })},
        {"index past the palette", Edited(Palette,
                                          [&](auto& C) {
                                              Erase(C, "tRNS");
                                              // Six bytes leave a palette of two colours.
                                              Find(C, "PLTE").Body.resize(6);
                                          })},
        {"palette of no colour",
         Edited(Palette, [&](auto& C) { Erase(C, "tRNS"), Find(C, "PLTE").Body.clear(); })},
        {"palette not in threes", Edited(Palette, [&](auto& C) { Find(C, "PLTE").Body += "x"; })},
        {"palette twice", Edited(Palette,
                                 [&](auto& C) {
                                     const TChunkBytes Plte = Find(C, "PLTE");
                                     // Inserted at 1, the copy gives header, PLTE, PLTE, tRNS.
                                     C.insert(C.begin() + 1, Plte);
                                 })},
        {"palette after the image data",
         Edited(Palette, [&](auto& C) { Erase(C, "tRNS"), Move(C, "PLTE", -1); })},
        {"transparency before the palette", Edited(Palette, [&](auto& C) { Move(C, "tRNS", 1); })},
        {"transparency after the image data", Edited(Palette, [&](auto& C) { Move(C, "tRNS", -1); })},
        {"transparency longer than the palette",
         Edited(Palette,
                [&](auto& C) { Find(C, "tRNS").Body.resize(Find(C, "PLTE").Body.size() / 3 + 1, '\x80'); })},
        {"transparency twice", Edited(Palette,
                                      [&](auto& C) {
                                          const TChunkBytes Trns = Find(C, "tRNS");
                                          // Inserted at 3, the copy follows the original: header,
                                          // PLTE, tRNS, tRNS, tEXt.
                                          C.insert(C.begin() + 3, Trns);
                                      })},
        {"transparency CRC wrong",
         [&] {
             std::string P = Palette;
             // The byte after the type is the first of tRNS's body; it is changed without
             // recomputing, so the stored CRC no longer matches.
             P[P.find("tRNS") + 4] ^= 1;
             return P;
         }()},
        {"RGB key beyond 8 bits", Edited(Rgb, [&](auto& C) { Find(C, "tRNS").Body[0] = 1; })},
        {"RGB key of 4 bytes", Edited(Rgb, [&](auto& C) { Find(C, "tRNS").Body.resize(4); })},
        {"grey key beyond 8 bits", Edited(Grey,
                                          [&](auto& C) {
                                              // A grey key is one 16-bit value: the bytes 01 00
                                              // give 256, beyond 8 bits.
                                              C.insert(C.begin() + 1, {"tRNS", std::string("\x01\x00", 2)});
                                          })},
        {"transparency of an RGBA image", Edited(Rgba,
                                                 [&](auto& C) {
                                                     // Colour type 6 carries its own alpha, and PNG
                                                     // allows it no tRNS.
                                                     C.insert(C.begin() + 1, {"tRNS", std::string(6, '\0')});
                                                 })},
        {"palette of a grey image", Edited(Grey,
                                           [&](auto& C) {
                                               // Two palette entries for an image of colour type 0,
                                               // which PNG allows no PLTE.
                                               C.insert(C.begin() + 1, {"PLTE", std::string(6, 'p')});
                                           })},
    };
    for (const auto& [Name, Png] : Cases) {
        SCOPED_TRACE(Name);
        // Each such stream goes to Qt's reader, and the entry route must answer as the earlier
        // route did.
        EXPECT_TRUE(DecodeOwnPng(Span(Png), MaxIconSide, "entry.png").isNull());
        ExpectReadAsBefore(Png);
    }
}

// The image data's CRCs are not checked: its stream's checksum guards it (PngDecoder.hpp). Such a file
// now opens, with the pixels its intact stream holds.
TEST_F(ForeignPngTest, ImageDataCrcIsLeftToTheStreamsChecksum)
{
    const std::string Png = File("zlib-rgba-37x5.png");
    std::string Damaged = Png;
    const std::size_t Idat = Damaged.find("IDAT");
    // The two bytes before the first "IDAT" are the low half of its length, enough for the chunk
    // sizes of this file.
    const std::size_t Length = std::uint8_t(Damaged[Idat - 2]) << 8 | std::uint8_t(Damaged[Idat - 1]);
    // The type (4 bytes) plus the body puts Idat + 4 + Length on the first byte of the chunk's
    // CRC.
    Damaged[Idat + 4 + Length] ^= 1;
    const QImage Own = DecodeOwnPng(Span(Damaged), MaxIconSide, "entry.png");
    ASSERT_FALSE(Own.isNull());
    // The pixels must match Qt's reading of the intact file.
    EXPECT_EQ(Difference(Own, QtReads(Png)), "");
}

} // namespace
