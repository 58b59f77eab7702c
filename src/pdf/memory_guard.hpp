#pragma once
// The operations the window runs end an allocation failure with a message: a file that asks
// for more memory than the machine gives must not end the program and what the window holds.

#include <expected>
#include <new>
#include <string>
#include <type_traits>

namespace trovik::pdf {

// Runs `operation`; a std::bad_alloc it throws becomes `message`. The message is made before
// (a static of the caller), so that reporting needs only its copy, once the failed operation's
// memory is given back.
template <class Operation>
std::invoke_result_t<Operation&> ending_allocation_failure(const std::string& message, Operation&& operation) {
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return std::unexpected(message);
    }
}

}  // namespace trovik::pdf
