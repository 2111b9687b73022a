// Number values as they come back from their texts, without composing the texts.
#pragma once

// Returns exactly ReadDecimalNumber(FormatFixed(x)): `x` rounded to six decimals as "%f" writes
// it and read back, bit for bit (a negative value that rounds to zero gives -0.0; NaN and the
// infinities, whose texts hold no number, give 0.0).
double FixedTextValue(double x);

// Returns exactly ReadDecimalNumber(FormatReal(x)): `x` rounded to ten significant digits as
// "%.10g" writes it and read back, bit for bit, with the same NaN and infinity rule.
double RealTextValue(double x);
