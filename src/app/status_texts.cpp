/*
 * Fills page counts into status texts and holds the one PDF filter that the file dialogs share.
 */
#include "app/status_texts.hpp"

namespace trovik::app {

std::string fill_page_count(std::string_view text, std::uint64_t count) {
    const std::string number = std::to_string(count);
    std::string out;
    std::size_t from = 0;
    // Every "{}" is replaced, any number of times: "{} of {}" with 5 gives "5 of 5", and text
    // without one comes back unchanged.
    for (std::size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", from)) {
        out.append(text.substr(from, at - from));
        out.append(number);
        from = at + 2;
    }
    out.append(text.substr(from));
    return out;
}

const platform::FileFilter& pdf_file_filter() {
    // Built once, on the first call, and returned by reference after that.
    static const platform::FileFilter filter{.name = "PDF", .extensions = {"pdf"}};
    return filter;
}

}  // namespace trovik::app
