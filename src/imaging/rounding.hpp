#pragma once
// Rounding to the nearest whole number with exact halves going to the even neighbour
// (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). Every pixel size derived from a UI scale goes through
// here, so that all readers agree on which way a half falls.
namespace vessik::imaging {

double round_half_even(double x);

// The same as an int. NaN gives 0; values beyond the int range saturate. Both are
// programming errors at every call site and are bounded here only so that they cannot
// turn into undefined behaviour.
int round_half_even_int(double x);

}  // namespace vessik::imaging
