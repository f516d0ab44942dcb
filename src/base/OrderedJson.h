#pragma once

// A JSON reader that keeps what was written: an object's members in the order they were written
// (QJsonObject sorts them by name) and every number, true and false as its characters (QJsonValue
// reads numbers as doubles: a bigint loses its last digits, "1.50" becomes 1.5). Strict JSON in
// UTF-8; nesting is limited so that hostile input cannot exhaust the stack.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

struct JsonMember;

struct JsonValue
{
    enum Kind { Object, Array, String, Literal } kind = Literal; // Literal: number, true, false, null
    QString text;                    // a string's content, a literal as written, or the raw text
    bool isNull = false;
    std::vector<JsonMember> members; // Object, in the order written (a name written twice: both)
    std::vector<JsonValue> items;    // Array

    // The member of that name (the last one when a name is written twice), or nullptr.
    const JsonValue *member(const QString &name) const;
};

struct JsonMember
{
    QString first;
    JsonValue second;
};

// The document, or nothing when the text is not JSON (anything after the value but blanks counts).
std::optional<JsonValue> readOrderedJson(const QByteArray &utf8);
