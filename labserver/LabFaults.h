#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

// Faults the reference server can simulate so that tests can watch the client cope. All are off
// by default; they are set from the command line and changed at run time through the admin
// endpoint (docs/protocol.md, "labserver").
struct LabFaults
{
    enum class UploadMode { Refuse, Drop };

    int delayMs = 0;              // wait this long before answering...
    QString delayMethod;          // ...calls of this method only (empty: every method)
    qint64 uploadLimit = -1;      // an upload that passes this many bytes is refused or dropped
    UploadMode uploadMode = UploadMode::Refuse; // Refuse: read it all, keep nothing, answer false;
                                                // Drop: stop reading and break the connection
    bool arquivosOkFalse = false; // ArquivosOk answers false whatever arrived
    QString failMethod;           // this method answers 500
    bool refuseConnections = false; // stop listening and break every open connection
    bool holdUploads = false;     // a complete upload waits, unanswered, until this is switched off
    int holdItem = 0;             // ...only uploads of this item number are held (0: every upload)
    bool holdRegistrations = false; // a registration whose key is new waits, after looking the key
                                  // up and before storing the order, until this is switched off
    double uploadDropChance = 0;  // each upload is dropped with this chance (0..1): the server reads
                                  // its first piece, keeps nothing and breaks the connection
    qint64 streamShort = 0;       // a stream answer sends this many bytes fewer than its Size says
    int loginsLeft = -1;          // right credentials are accepted this many more times, then
                                  // refused with 401 as if the password had changed (-1: always)
    QString updateList;           // ListUpdates answers this text instead of the folder's list
    QString shortFile;            // DownloadFile of this name sends one byte less than its Size
    QString catalogText;          // DownloadUpdate answers a package of this text, whatever the versions
    qint64 catalogCut = -1;       // DownloadUpdate sends only this many bytes of its package
    bool failSync = false;        // forcing a received file to disk fails (a disk that lies or dies)
    int breakOrder = 0;           // every upload to this server order is broken after its first
                                  // piece, nothing kept (0: off)

    QJsonObject toJson() const;
    // Applies the members present in o; answers false (and changes nothing) on a malformed member.
    bool merge(const QJsonObject &o, QString *error = nullptr);
};
