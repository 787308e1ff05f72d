#pragma once
// Text from TrueType fonts (stb_truetype), anti-aliased, at any pixel size including
// fractional ones, with an optional stroke round the letters. When no font file loads, a
// small built-in vector font stands in at the same size, so text is never lost.
//
// Positions follow PIL's ImageDraw.text: the origin is the top-left of the line (the
// baseline lies `ascent` below it), and an ink box is measured from that origin. Text is
// one line; a line break is not interpreted. The drawn text composites its coverage over
// the picture (the ink's blend mode is ignored), so on a transparent ground a glyph keeps
// the ink's colour and carries its coverage in alpha.
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "imaging/draw.hpp"
#include "imaging/image.hpp"
#include "base/result.hpp"

namespace vessik::imaging {

// The tightest box round the text's inked pixels, relative to the origin: `top` is how far
// below the origin the ink starts. Right and bottom are exclusive. All zero when the text
// leaves no ink (empty or blanks).
struct TextBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const TextBox&, const TextBox&) = default;
};

class Font {
public:
    // The font file at `size_px` pixels to the em (PIL's truetype(path, size)). A missing or
    // unreadable file, or one that is not a font, gives the reason.
    static Result<Font> load_truetype(const std::filesystem::path& path, double size_px);
    // The first candidate file that loads, else the built-in font; never fails.
    static Font load_or_builtin(std::span<const std::filesystem::path> candidates, double size_px);
    static Font load_or_builtin(const std::filesystem::path& path, double size_px);
    static Font builtin(double size_px);

    // The same face at another size (no file access).
    Font with_size(double size_px) const;

    bool is_builtin() const;
    double size_px() const { return size_px_; }
    // Distances from the baseline in pixels, both positive.
    double ascent() const;
    double descent() const;
    // Baseline-to-baseline distance the font recommends.
    double line_height() const;

    struct Face;

private:
    Font(std::shared_ptr<const Face> face, double size_px) : face_(std::move(face)), size_px_(size_px) {}
    friend struct TextLayout;
    std::shared_ptr<const Face> face_;
    double size_px_ = 0.0;
};

// Coverage masks of a line of text (0..255), for callers that composite themselves.
// (x, y) is where the masks' top-left pixel lies relative to the origin; the stroke mask is
// empty without a stroke, and covers the letters and their surround when there is one.
struct TextMask {
    Gray8Image fill;
    Gray8Image stroke;
    int x = 0;
    int y = 0;
};

TextMask render_text(const Font& font, std::string_view utf8, double stroke_width = 0.0, PointF origin = {});

// The ink box of the text drawn at the origin (0, 0), the stroke included.
TextBox text_bbox(const Font& font, std::string_view utf8, double stroke_width = 0.0);
// How far the pen advances over the text (kerning included), in pixels.
double text_length(const Font& font, std::string_view utf8);

// Draws the text with its line's top-left at `origin`; with a stroke, the stroke is drawn
// first in its own ink and the letters over it.
template <DrawPixel P>
void draw_text(Image<P>& image, PointF origin, std::string_view utf8, const Font& font, const Ink& fill,
               double stroke_width = 0.0, const std::optional<Ink>& stroke = std::nullopt);

// Draws the text so that its ink box's top-left corner lands on (x, y).
template <DrawPixel P>
void draw_text_ink_at(Image<P>& image, int x, int y, std::string_view utf8, const Font& font, const Ink& fill,
                      double stroke_width = 0.0, const std::optional<Ink>& stroke = std::nullopt);

}  // namespace vessik::imaging
