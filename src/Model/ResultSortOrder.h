#pragma once

#include <QList>

#include <variant>

struct SearchResult;

// The order of a result list. Every order but relevance carries its direction.
struct ResultSortOrder {
    struct Name {
        bool ascending = true;
        friend bool operator==(const Name &, const Name &) = default;
    };
    struct Date {
        bool ascending = true;
        friend bool operator==(const Date &, const Date &) = default;
    };
    struct Size {
        bool ascending = true;
        friend bool operator==(const Size &, const Size &) = default;
    };
    struct Type {
        bool ascending = true;
        friend bool operator==(const Type &, const Type &) = default;
    };
    struct Relevance {
        friend bool operator==(const Relevance &, const Relevance &) = default;
    };

    std::variant<Name, Date, Size, Type, Relevance> order = Relevance {};

    static ResultSortOrder name(bool ascending) { return {Name {ascending}}; }
    static ResultSortOrder date(bool ascending) { return {Date {ascending}}; }
    static ResultSortOrder size(bool ascending) { return {Size {ascending}}; }
    static ResultSortOrder type(bool ascending) { return {Type {ascending}}; }
    static ResultSortOrder relevance() { return {Relevance {}}; }

    friend bool operator==(const ResultSortOrder &, const ResultSortOrder &) = default;
};

// Sorts results already in memory the way the store would order them. Relevance keeps the
// list as it is; every other order is stable, and names and types compare without regard
// to case in the person's locale.
QList<SearchResult> sorted(QList<SearchResult> results, const ResultSortOrder &order);
