#pragma once
// Inside the platform only: the arithmetic of scaling bounds, fonts and image sizes by a ratio of
// resolutions.

// Round(A * M / D), halves away from zero, limited to the range of int; A itself when D is 0.
int MulDiv(int A, int M, int D);
