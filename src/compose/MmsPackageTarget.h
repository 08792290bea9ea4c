// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the MMS editor and the repository hand to the MMS sending page: a
// package to send. The page registers itself when it is made and withdraws
// when it goes; without a page the commands that need one say so.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace vq::mms {

class IMmsPackageTarget
{
public:
    virtual ~IMmsPackageTarget() = default;
    // Takes the package: its path goes into edt_SrcPath and `title` into
    // edt_MmsTitle. `refresh`: the path may equal the one already there
    // (the package was saved over), so the page reloads it all the same.
    virtual void SetMmsPackage(const QString &path, const QString &title, bool refresh) = 0;

    // A re-send of a sent MMS: clears the page, takes the package and its
    // subject as SetMmsPackage does and adds the numbers (given without
    // repeats) with their names to its receivers, then updates its status.
    // Receivers the page holds go only when the user says so. False when the
    // page did not take it (nothing changed).
    virtual bool FillMmsReSend(const QString & /*path*/, const QString & /*title*/,
                               const QStringList & /*numbers*/, const QStringList & /*names*/)
    {
        return false;
    }
};

// The page made last, or null.
IMmsPackageTarget *MmsPackageTarget();
// Registers a page; clearing passes the page that goes, so a newer page
// stays registered.
void SetMmsPackageTarget(IMmsPackageTarget *page);
void ClearMmsPackageTarget(IMmsPackageTarget *page);

// The phrase picker of the frame-text dialog: true with a phrase picked.
// The address book registers it; without one the button does nothing.
using PhrasePicker = std::function<bool(QWidget *parent, QString &phrase)>;
void SetPhrasePicker(PhrasePicker picker);
const PhrasePicker &GetPhrasePicker();

// The MMS editor that the repository's lists open a package in ("编辑"):
// the program registers it, so the lists, which the editor's own frame shows
// for picking, need not know the editor. Without one the command does
// nothing.
using PackageEditor = std::function<void(QWidget *parent, const QString &path)>;
void SetPackageEditor(PackageEditor editor);
const PackageEditor &GetPackageEditor();
void EditPackage(QWidget *parent, const QString &path);

} // namespace vq::mms
