// The one door by which edits in progress reach the document. An open editor
// (a table cell, a Diagram input field) holds text that is not yet part of
// the document; whatever reads the document (a command, a save, a close by
// any means, the program's ending) asks every such editor to hand its edit
// over first, so that what it reads, writes or asks about is the work the
// user sees.
#pragma once

namespace kav {

// One kind of editor's hand-over: true when it held nothing pending or its
// edit was taken; false when the edit was refused (the editor stays open
// with its text and has said why through the message service).
using PendingEditHandOver = bool (*)();

// The editors register once (InstallUiParts); a second registration of the
// same hand-over is ignored.
void AddPendingEditor(PendingEditHandOver handOver);
void RemovePendingEditor(PendingEditHandOver handOver);

// Every open editor hands its pending edit to the document, in the order
// they registered. False when one refused its edit: the caller does not go
// on as though the document held it (a save or a close waits for the
// person; a program that must end anyway keeps what was taken). The editors
// after a refusal are still asked, so that each takes what it can.
bool CommitPendingEdits();

} // namespace kav
