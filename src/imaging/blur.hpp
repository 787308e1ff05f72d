#pragma once
// Gaussian blur as three passes of an extended box blur along each axis (Gwosdek et al.,
// "Theoretical foundations of Gaussian convolution by extended box filtering"), the
// method PIL's GaussianBlur uses: linear in the picture size whatever the radius, and
// within a few percent of a true Gaussian. The radius is the standard deviation in
// pixels; edges repeat the border pixels. Channels (alpha included) are blurred alike.
#include "imaging/image.hpp"

namespace vessik::imaging {

RgbImage gaussian_blur(const RgbImage& image, double radius);
RgbaImage gaussian_blur(const RgbaImage& image, double radius);
GrayImage gaussian_blur(const GrayImage& image, double radius);

// One extended box blur of the given (fractional) radius, `passes` times per axis.
RgbImage box_blur(const RgbImage& image, double radius, int passes = 1);
RgbaImage box_blur(const RgbaImage& image, double radius, int passes = 1);

}  // namespace vessik::imaging
