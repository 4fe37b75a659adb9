// One document, two running copies: while a copy has a document open it
// holds a lock on it, so that another copy that opens the same document
// learns of it and offers to open it read-only instead of letting the last
// save win. The lock is flock on a lock file in the per-user runtime folder
// named after the document's folder, by its device and inode, and its name
// there (a link and its target, two paths through a bind mount, are one
// document); it goes with the copy, however the copy ends.
#pragma once

#include <string>

namespace kav {

class DocumentLock {
public:
    DocumentLock() = default;
    ~DocumentLock();
    DocumentLock(DocumentLock&& other) noexcept;
    DocumentLock& operator=(DocumentLock&& other) noexcept;
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;

    // Takes the lock of the document; false when another copy holds it. When
    // the runtime folder cannot be used (a copy started with /MULT, told so
    // at its start), true without a lock; also when no lock can be had
    // there (a file system without locks), and Unavailable() says why.
    bool Acquire(const std::string& document);
    // Why the last Acquire took no lock although nobody else holds one;
    // empty otherwise.
    const std::string& Unavailable() const { return unavailable_; }
    // Gives the lock back.
    void Release();
    bool Held() const { return fd_ >= 0; }
    // The document's key (DocumentLockKey), while held.
    const std::string& Key() const { return key_; }

private:
    int fd_ = -1;
    std::string unavailable_;
    std::string key_;
    std::string path_;
};

// The document's key: its folder's device and inode and its name there
// (links resolved, also when the file does not exist yet); its real path
// when the folder cannot be looked at.
std::string DocumentLockKey(const std::string& document);
// The lock file of a document in the runtime folder.
std::string DocumentLockPath(const std::string& document);

} // namespace kav
