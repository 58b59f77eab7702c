/*
 * Fake file and confirmation dialogs: each call is recorded first and then answered from the front
 * of the queue for its kind. An empty queue adds a non-fatal gtest failure and answers as a cancel
 * (nullopt) or a decline (false), so the code under test keeps running.
 */
#include "support/fake_services.hpp"

#include <gtest/gtest.h>

namespace trovik::test {

namespace {

template <class T>
std::optional<T> take(std::deque<std::optional<T>>& queue, const char* what) {
    // An empty optional here is also what the caller gets when the queue is empty.
    std::optional<T> answer;
    if (queue.empty()) {
        ADD_FAILURE() << what << " dialog opened with no answer queued; it is cancelled";
    } else {
        // The answer is swapped out of the front before pop_front, so it is moved rather than
        // copied.
        answer.swap(queue.front());
        queue.pop_front();
    }
    return answer;
}

DialogCall call(DialogKind kind, std::optional<platform::FileFilter> filter = std::nullopt) {
    // Only kind and filter are set; proposed_name and start_folder keep their defaults unless the
    // caller fills them in.
    DialogCall c;
    c.kind = kind;
    c.filter = std::move(filter);
    return c;
}

}  // namespace

std::optional<FakeFileDialogs::Path> FakeFileDialogs::pick_file(const platform::FileFilter& filter) {
    // Recorded before the answer is taken, so calls() lists a dialog even when it found no answer.
    calls_.push_back(call(DialogKind::PickFile, filter));
    return take(pick_file_, "pick_file");
}

std::optional<std::vector<FakeFileDialogs::Path>> FakeFileDialogs::pick_files(
    const std::optional<platform::FileFilter>& filter) {
    calls_.push_back(call(DialogKind::PickFiles, filter));
    return take(pick_files_, "pick_files");
}

std::optional<FakeFileDialogs::Path> FakeFileDialogs::pick_folder(const std::optional<Path>& start_folder) {
    DialogCall made = call(DialogKind::PickFolder);
    // pick_folder has no filter, so the call is built without one and the folder is added after.
    made.start_folder = start_folder;
    calls_.push_back(std::move(made));
    return take(pick_folder_, "pick_folder");
}

std::optional<FakeFileDialogs::Path> FakeFileDialogs::save_file(const platform::FileFilter& filter,
                                                                const std::string& proposed_name,
                                                                const std::optional<Path>& start_folder) {
    // Designated initializers, because a save records all four fields.
    calls_.push_back({.kind = DialogKind::SaveFile,
                      .filter = filter,
                      .proposed_name = proposed_name,
                      .start_folder = start_folder});
    return take(save_file_, "save_file");
}

}  // namespace trovik::test

namespace trovik::test {

bool FakeConfirmDialog::ask(const platform::ConfirmQuestion& question) {
    asked_.push_back(question);
    // An unqueued question records the failure and is declined.
    if (answers_.empty()) {
        ADD_FAILURE() << "confirmation \"" << question.question << "\" asked with no answer queued; it is declined";
        return false;
    }
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
}

}  // namespace trovik::test
