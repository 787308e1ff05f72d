#pragma once
// Resampling by separable convolution, the method of PIL's Image.resize: each output
// pixel is a weighted sum over a filter whose support widens with the reduction factor,
// so a downscale averages every source pixel it covers (no aliasing) and an upscale
// interpolates. Horizontal pass first, then vertical; 8-bit pictures use fixed-point
// weights and round to 8 bits between the passes, as PIL does.
//
// RGBA pictures are resampled premultiplied by alpha (in floating point, rounded once at
// the end), so that the colour of a transparent pixel never bleeds into its neighbours'
// edges and a flat semi-transparent picture stays exactly flat.
#include <optional>

#include "imaging/image.hpp"

namespace vessik::imaging {

enum class Filter {
    nearest,   // the source pixel under each output pixel's centre
    box,       // area average
    bilinear,  // triangle filter, support 1
    bicubic,   // cubic convolution, a = -0.5, support 2
    lanczos,   // windowed sinc, support 3
};

// A region of the source in source pixel units; fractional edges are honoured (a box of
// (0.5, 0, 2.5, 1) samples the centre two pixels of a row of three). It may reach past the
// picture: only the pixels inside contribute, each output pixel's weights renormalised.
struct SourceBox {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

// width and height must be at least 1 and the source must not be empty
// (std::invalid_argument otherwise).
RgbImage resize(const RgbImage& image, int width, int height, Filter filter,
                std::optional<SourceBox> box = std::nullopt);
RgbaImage resize(const RgbaImage& image, int width, int height, Filter filter,
                 std::optional<SourceBox> box = std::nullopt);
Gray8Image resize(const Gray8Image& image, int width, int height, Filter filter,
                  std::optional<SourceBox> box = std::nullopt);
GrayImage resize(const GrayImage& image, int width, int height, Filter filter,
                 std::optional<SourceBox> box = std::nullopt);

// Shrinks by an integer factor, each output pixel the rounded mean of its factor x factor
// block; the size is rounded up and the last row and column average the pixels that
// exist (the image pyramid of the world map halves this way). RGBA colours are averaged
// weighted by alpha.
RgbImage reduce(const RgbImage& image, int factor);
RgbaImage reduce(const RgbaImage& image, int factor);

}  // namespace vessik::imaging
