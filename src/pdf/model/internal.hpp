#pragma once
// Helpers shared by the model's own sources; not for use outside src/pdf/model.

#include <string>

namespace trovik::pdf::detail {

// The shortest decimal text that reads back as the same double, never in exponent form
// (PDF has none), always with a decimal point so that it reads back as a real.
std::string real_text(double value);

}  // namespace trovik::pdf::detail
