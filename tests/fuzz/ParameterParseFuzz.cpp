// Typed text as each parameter class parses it, and the text it shows afterwards.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/PARAMETER.h"
#include "model/PARAMETER_FIXEDSTRING.h"
#include "model/PARAMETER_GENERIC_BYTEu.h"
#include "model/PARAMETER_GENERIC_INT32s.h"
#include "model/PARAMETER_MANAGER.h"
#include "model/PARAMETER_SWITCH.h"
#include "model/ValueConversions.h"

namespace {
// One parameter of each kind, with limits and formats chosen for edge cases. Manager is declared
// before All because the parameters receive its address: it is built before them and destroyed
// after them.
struct Parameters {
    PARAMETER_MANAGER Manager{32};
    std::vector<std::unique_ptr<PARAMETER>> All;

    Parameters() {
        All.push_back(std::make_unique<PARAMETER>(1, &Manager, 0.5f, 0, 127, 0, 0));
        auto plain = std::make_unique<PARAMETER_GENERIC_INT32s>(2, &Manager, 0.0f);
        plain->IntMin = -32768;
        plain->IntMax = 32767;
        All.push_back(std::move(plain));
        auto scaled = std::make_unique<PARAMETER_GENERIC_INT32s>(3, &Manager, 10.0f);
        scaled->IntMin = -100;
        scaled->IntMax = 1000;
        scaled->SetDisplayFormat(0.1f, "%.1f");
        All.push_back(std::move(scaled));
        // The full 32-bit range meets float rounding here: 2147483647 has no exact float, and the
        // nearest is 2147483648, one past IntMax.
        auto wide = std::make_unique<PARAMETER_GENERIC_INT32s>(4, &Manager, 0.0f);
        wide->IntMin = INT32_MIN;
        wide->IntMax = INT32_MAX;
        wide->SetDisplayFormat(1000.0f, "%+12.3E dB");
        All.push_back(std::move(wide));
        All.push_back(std::make_unique<PARAMETER_GENERIC_BYTEu>(5, &Manager, 0.0f, 0, 255, 0, 0));
        auto undivided = std::make_unique<PARAMETER_GENERIC_BYTEu>(6, &Manager, 0.0f, 0, 255, 0, 0);
        // Set after construction, so that parsing and formatting also run with a divisor of zero.
        undivided->Divisor = 0;
        All.push_back(std::move(undivided));
        All.push_back(std::make_unique<PARAMETER_SWITCH>(7, &Manager, 0.0f, 0, 3, 1, 0));
        All.push_back(std::make_unique<PARAMETER_FIXEDSTRING>(&Manager));
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and shared by later ones, so values set in one run would carry into
    // the next unless put back.
    static Parameters parameters;
    // The copy adds the terminating zero that the raw input lacks and c_str readers need.
    const std::string text(reinterpret_cast<const char*>(data), size); // cut at a zero byte
    (void)ParseDecimalInteger(text.c_str());
    (void)ParseDecimalReal(text.c_str());
    char shown[64];
    for (const auto& parameter : parameters.All) {
        const float parsed = parameter->Parse(text.c_str());
        parameter->SetValue(parsed);
        parameter->Format(shown, sizeof shown);
        // Restores the default so that a failure depends on its own input, not on the values
        // earlier inputs left.
        parameter->SetValue(parameter->GetDefaultValue());
    }
    return 0;
}
