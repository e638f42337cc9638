// The committed editor bitmaps: their headers must be what the Windows loader and the editor's
// control tables expect, and the resource script must bind each file to its identifier.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct BitmapCase {
    int id;
    const char* idName;
    const char* file;
    int width;
    int height;
    int bitsPerPixel;
    int frames;  // frames side by side in a strip; 1 for a single image
};

const BitmapCase kBitmaps[] = {
    {108, "IDB_BACKGROUND", "background.bmp", 288, 325, 24, 1},
    {109, "IDB_KNOB", "knob.bmp", 32, 32, 8, 1},
    {110, "IDB_DELAY_SWITCH", "delay.bmp", 210, 20, 24, 2},
    {111, "IDB_DISEQ_SWITCH", "diseq.bmp", 210, 26, 24, 2},
    {112, "IDB_INVERT_SWITCH", "invert.bmp", 210, 16, 24, 2},
    {113, "IDB_ABOUT", "about.bmp", 286, 201, 24, 1},
    {117, "IDB_METHOD", "method.bmp", 183, 15, 8, 3},
};

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

std::string resourcePath(const std::string& name) { return std::string(VF_SOURCE_DIR) + "/resources/" + name; }

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

uint32_t u16At(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }

uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

int32_t i32At(const std::vector<uint8_t>& b, size_t at) { return static_cast<int32_t>(u32At(b, at)); }

// The fields of BITMAPFILEHEADER and BITMAPINFOHEADER that matter here.
struct BmpHeader {
    uint32_t fileSize, pixelOffset, infoSize, compression, imageSize, coloursUsed;
    int32_t width, height;
    uint32_t planes, bitsPerPixel;
};

BmpHeader parseHeader(const std::vector<uint8_t>& b) {
    BmpHeader h{};
    h.fileSize = u32At(b, 2);
    h.pixelOffset = u32At(b, 10);
    h.infoSize = u32At(b, 14);
    h.width = i32At(b, 18);
    h.height = i32At(b, 22);
    h.planes = u16At(b, 26);
    h.bitsPerPixel = u16At(b, 28);
    h.compression = u32At(b, 30);
    h.imageSize = u32At(b, 34);
    h.coloursUsed = u32At(b, 46);
    return h;
}

// Rows are padded to whole 32-bit words.
size_t rowStride(int width, int bitsPerPixel) { return ((static_cast<size_t>(width) * bitsPerPixel + 31) / 32) * 4; }

size_t paletteEntries(const BitmapCase& c) { return c.bitsPerPixel == 8 ? 256 : 0; }

struct Rgb {
    uint8_t r, g, b;
};

// The colour of pixel (x, row) of an uncompressed bottom-up file (row 0 is the bottom row).
Rgb pixelAt(const std::vector<uint8_t>& b, const BitmapCase& c, int x, int row) {
    const size_t at = u32At(b, 10) + row * rowStride(c.width, c.bitsPerPixel);
    if (c.bitsPerPixel == 24) return {b[at + x * 3 + 2], b[at + x * 3 + 1], b[at + x * 3]};
    const size_t entry = kFileHeaderSize + kInfoHeaderSize + 4 * b[at + x];
    return {b[entry + 2], b[entry + 1], b[entry]};
}

// Test names and failure messages show the file, not the record's bytes.
void PrintTo(const BitmapCase& c, std::ostream* os) { *os << c.file; }

class BitmapFile : public testing::TestWithParam<BitmapCase> {
protected:
    void SetUp() override {
        bytes = readBytes(resourcePath(GetParam().file));
        ASSERT_GE(bytes.size(), kFileHeaderSize + kInfoHeaderSize) << GetParam().file << " is missing or short";
    }
    std::vector<uint8_t> bytes;
};

TEST_P(BitmapFile, HeaderIsUncompressedBottomUpWithTheTableSizeAndDepth) {
    const BitmapCase& c = GetParam();
    const BmpHeader h = parseHeader(bytes);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(h.infoSize, kInfoHeaderSize);
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, c.height);  // positive: bottom-up
    EXPECT_EQ(h.planes, 1u);
    EXPECT_EQ(h.bitsPerPixel, static_cast<uint32_t>(c.bitsPerPixel));
    EXPECT_EQ(h.compression, 0u);  // BI_RGB
}

TEST_P(BitmapFile, PaletteAndPixelDataFillTheFileExactly) {
    const BitmapCase& c = GetParam();
    const BmpHeader h = parseHeader(bytes);
    const size_t pixelBytes = rowStride(c.width, c.bitsPerPixel) * c.height;
    if (c.bitsPerPixel == 8) {
        EXPECT_TRUE(h.coloursUsed == 0 || h.coloursUsed == 256) << h.coloursUsed;
    }
    EXPECT_EQ(h.pixelOffset, kFileHeaderSize + kInfoHeaderSize + 4 * paletteEntries(c));
    EXPECT_TRUE(h.imageSize == 0 || h.imageSize == pixelBytes) << h.imageSize;
    EXPECT_EQ(h.fileSize, bytes.size());
    EXPECT_EQ(bytes.size(), h.pixelOffset + pixelBytes);
}

TEST_P(BitmapFile, StripSplitsIntoEqualFrames) {
    const BitmapCase& c = GetParam();
    EXPECT_EQ(c.width % c.frames, 0) << c.width << " pixels do not split into " << c.frames << " frames";
}

INSTANTIATE_TEST_SUITE_P(Resources, BitmapFile, testing::ValuesIn(kBitmaps),
                         [](const testing::TestParamInfo<BitmapCase>& info) { return std::string(info.param.idName); });

const BitmapCase& bitmapCase(int id) {
    for (const BitmapCase& c : kBitmaps)
        if (c.id == id) return c;
    throw std::out_of_range("no such bitmap");
}

// The button windows take their frame size from the strips: the method display's frames are
// 61 pixels wide and the three switches' 105, at the heights of the button table.
TEST(BitmapStrips, FrameSizesMatchTheButtonWindows) {
    const struct {
        int id, frameWidth, height;
    } buttons[] = {{111, 105, 26}, {110, 105, 20}, {112, 105, 16}, {117, 61, 15}};
    for (const auto& button : buttons) {
        const BitmapCase& c = bitmapCase(button.id);
        SCOPED_TRACE(c.file);
        EXPECT_EQ(c.width / c.frames, button.frameWidth);
        EXPECT_EQ(c.height, button.height);
    }
}

// The knob pointer is drawn in pure red; the knob face and the background under the knobs
// must not use that colour, or the pointer could vanish against them.
TEST(BitmapColours, PointerRedAppearsInNeitherKnobFaceNorBackground) {
    for (int id : {109, 108}) {
        const BitmapCase& c = bitmapCase(id);
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = readBytes(resourcePath(c.file));
        ASSERT_EQ(bytes.size(), kFileHeaderSize + kInfoHeaderSize + 4 * paletteEntries(c) +
                                    rowStride(c.width, c.bitsPerPixel) * c.height);
        int redPixels = 0;
        for (int row = 0; row < c.height; ++row)
            for (int x = 0; x < c.width; ++x) {
                const Rgb p = pixelAt(bytes, c, x, row);
                redPixels += p.r == 255 && p.g == 0 && p.b == 0;
            }
        EXPECT_EQ(redPixels, 0);
    }
}

// Identifier values from resource.h, by name.
std::map<std::string, int> resourceIds() {
    std::map<std::string, int> ids;
    const std::string header = readText(resourcePath("resource.h"));
    const std::regex define(R"(#define\s+(\w+)\s+(\d+))");
    for (std::sregex_iterator it(header.begin(), header.end(), define), end; it != end; ++it)
        ids[(*it)[1]] = std::stoi((*it)[2]);
    return ids;
}

TEST(ResourceScript, BindsEveryBitmapFileToItsIdentifier) {
    const std::map<std::string, int> ids = resourceIds();
    const std::string script = readText(resourcePath("velquard.rc"));
    ASSERT_FALSE(script.empty());
    const std::regex bitmapLine(R"re((\w+)\s+BITMAP\s+"([^"]+)")re");
    std::map<int, std::string> fileById;
    for (std::sregex_iterator it(script.begin(), script.end(), bitmapLine), end; it != end; ++it) {
        const auto id = ids.find((*it)[1]);
        ASSERT_NE(id, ids.end()) << "unknown identifier " << (*it)[1];
        EXPECT_TRUE(fileById.emplace(id->second, (*it)[2]).second) << "identifier " << id->second << " twice";
    }
    // Each bitmap and its picture for twice the size, 100 identifiers further on.
    EXPECT_EQ(fileById.size(), 2 * std::size(kBitmaps));
    for (const BitmapCase& c : kBitmaps) {
        SCOPED_TRACE(c.idName);
        EXPECT_EQ(ids.at(c.idName), c.id);
        EXPECT_EQ(fileById[c.id], c.file);
        const std::string file = c.file;
        EXPECT_EQ(ids.at(std::string(c.idName) + "_2X"), c.id + 100);
        EXPECT_EQ(fileById[c.id + 100], file.substr(0, file.size() - 4) + "@2x.bmp");
    }
}

TEST(ResourceScript, DeclaresTheAboutDialog) {
    const std::map<std::string, int> ids = resourceIds();
    EXPECT_EQ(ids.at("IDD_ABOUT"), 115);
    const std::string script = readText(resourcePath("velquard.rc"));
    EXPECT_TRUE(std::regex_search(script, std::regex(R"(\bIDD_ABOUT\s+DIALOGEX\s+0\s*,\s*0\s*,\s*191\s*,\s*143\b)")));
    EXPECT_TRUE(std::regex_search(script, std::regex(R"re(\bCONTROL\s+IDB_ABOUT\s*,\s*-1\s*,\s*"Static")re")));
}

}  // namespace
