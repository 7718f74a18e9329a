// Sources of I420 frames for the example and the benchmarks. Bad input throws std::runtime_error with one line of text.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

struct VideoFormat {
    std::size_t frame_bytes() const { return static_cast<std::size_t>(width) * height * 3 / 2; }

    int width = 0;  // both even
    int height = 0;
    double frame_rate = 25;
    int aspect_width = 0;  // of a sample; 0 when unknown
    int aspect_height = 0;
    char scan = 'p';  // 'p' progressive, 't' top field first, 'b' bottom field first
    bool full_range = false;
};

class VideoSource {
public:
    virtual ~VideoSource() = default;

    // The next frame as Y, Cb and Cr without gaps; false at the end.
    virtual bool read(std::vector<std::uint8_t>& frame) = 0;
    // Back to the first frame; false when that cannot be done.
    virtual bool rewind() = 0;

    VideoFormat format;
};

// Reads 8-bit 4:2:0 YUV4MPEG2 from a file, or from standard input for the name "-".
class Y4mReader : public VideoSource {
public:
    explicit Y4mReader(const std::string& name)
        : name_(name == "-" ? "standard input" : name),
          file_(name == "-" ? stdin : std::fopen(name.c_str(), "rb"), std::fclose) {
        if (!file_) fail(std::strerror(errno));
        std::istringstream header(read_line());
        std::string word;
        if (!(header >> word) || word != "YUV4MPEG2") fail("not a Y4M stream");
        while (header >> word) read_parameter(word);
        check_format();
        first_frame_ = std::ftell(file_.get());
    }

    bool read(std::vector<std::uint8_t>& frame) override {
        const std::string line = read_line();
        if (line.empty() && std::feof(file_.get())) return false;
        if (!line.starts_with("FRAME")) fail("a frame header is damaged");
        frame.resize(format.frame_bytes());
        if (std::fread(frame.data(), frame.size(), 1, file_.get()) != 1) fail("the last frame is cut short");
        return true;
    }

    bool rewind() override { return first_frame_ >= 0 && std::fseek(file_.get(), first_frame_, SEEK_SET) == 0; }

private:
    [[noreturn]] void fail(const std::string& reason) const { throw std::runtime_error(name_ + ": " + reason); }

    std::string read_line() {
        constexpr std::size_t kMaxLength = 1024;
        std::string line;
        for (int c = 0; line.size() < kMaxLength && (c = std::fgetc(file_.get())) != EOF && c != '\n';) {
            line += static_cast<char>(c);
        }
        return line;
    }

    // A letter and its value, such as W1920, F30000:1001 or C420jpeg.
    void read_parameter(const std::string& word) {
        int first = 0;
        int second = 0;
        char colon = 0;
        std::istringstream(word.substr(1)) >> first >> colon >> second;
        if (word[0] == 'W') format.width = first;
        if (word[0] == 'H') format.height = first;
        if (word[0] == 'F' && first > 0 && second > 0) format.frame_rate = static_cast<double>(first) / second;
        if (word[0] == 'A' && first > 0 && second > 0) {
            format.aspect_width = first;
            format.aspect_height = second;
        }
        if (word == "It" || word == "Ib") format.scan = word[1];
        if (word == "XCOLORRANGE=FULL") format.full_range = true;
        if (word[0] == 'C' && word != "C420" && word != "C420jpeg" && word != "C420mpeg2" && word != "C420paldv") {
            fail("the colour format is " + word.substr(1) + ", not 8-bit 4:2:0");
        }
    }

    void check_format() const {
        constexpr int kMaxSize = 16384;
        for (const int size : {format.width, format.height}) {
            if (size <= 0 || size > kMaxSize) fail("the frame size is missing or out of range");
            if (size % 2 != 0) fail("width and height must be even");
        }
    }

    std::string name_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    long first_frame_ = -1;  // -1 in a pipe
};
