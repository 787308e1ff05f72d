// Header-only helpers; this file keeps the library non-empty until its readers arrive.
