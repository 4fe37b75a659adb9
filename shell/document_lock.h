// One document, two running copies: while a copy has a document open it
// holds a lock on it, so that another copy that opens the same document
// learns of it and offers to open it read-only instead of letting the last
// save win. The lock is flock on two lock files in the per-user runtime
// folder: one named after the document's folder, by its device and inode,
// and its name there (a link and its target, two paths through a bind
// mount, are one document; it stays while saves put new files under the
// name), and one named after the document's file itself, by its device and
// inode (a second hard link of it, in another folder or under another name,
// is the same document; it follows the file each save puts there, Follow).
// The locks go with the copy, however the copy ends.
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
    // The key of the file locked by its device and inode (DocumentFileLockKey);
    // empty when none (the document had no file yet).
    const std::string& FileKey() const { return fileKey_; }
    // After a save put a new file under the document's name: the lock of the
    // file moves to it (and is taken again when it was given back).
    void Follow(const std::string& document);
    // Gives back the lock of the file alone (another document of this copy's
    // is about to take that file's lock: the same file by another name, or
    // a number the file system gave again to a new file).
    void ReleaseFile();

private:
    // Takes the lock of the file at path (by its key); false when another
    // copy holds it.
    bool LockFile(const std::string& document);
    int fd_ = -1;
    int fileFd_ = -1;
    std::string unavailable_;
    std::string key_;
    std::string fileKey_;
    std::string path_;
    std::string filePath_;
};

// The document's key: its folder's device, inode and birth time and its name there
// (links resolved, also when the file does not exist yet); its real path
// when the folder cannot be looked at.
std::string DocumentLockKey(const std::string& document);
// The lock file of a document in the runtime folder.
std::string DocumentLockPath(const std::string& document);
// The key of the document's file itself: its device, inode and birth time (links
// followed); empty when there is no file.
std::string DocumentFileLockKey(const std::string& document);

} // namespace kav
