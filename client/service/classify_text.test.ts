import { describe, expect, it } from "vitest";
import { classifyText } from "./classify_text";

describe("classifyText", () => {
  it.each([
    // Links: one line, a web scheme or "www.", no blank inside.
    ["www.example.com", "link"],
    ["www.example.com ", "link"], // the trailing blank is trimmed
    ["  https://example.com/a?b=c#d\n", "link"], // a final line feed is trimmed too
    ["HTTP://EXAMPLE.COM", "link"], // letter case ignored
    ["www.a.com\nwww.b.com", "text"], // two lines are never a link
    ["https://example.com and more", "text"],
    ["ftp://example.com", "text"],
    ["https://", "text"], // nothing after the scheme

    // Two signals on one line, or one signal on several lines.
    ["return value;", "code"], // leading keyword and final ";"
    ["a => b", "text"], // one signal on one line
    ["a => b\nsecond line", "code"],
    ["first line\n  indented", "code"],
    ["first line\n\tindented", "code"],
    ["  indented alone", "text"],
    ["first line\n \tmixed indent", "text"], // a space then a tab is neither form
    ["Return value\nnext", "text"], // a capitalised keyword does not count
    ["Import x;", "text"], // only the final ";" counts
    ["letter to you\nbye", "text"], // "let" must be a whole word
    ["x\nreturn", "code"], // keyword at the end of the text
    ["#include <stdio.h>", "text"], // only the leading keyword counts
    ["#include <stdio.h>\nint main", "code"],
    ["function f() {", "code"], // leading keyword and final brace
    ["hello {", "text"],
    ["a;  \nb", "code"], // trailing blanks after ";"
    ["a : : b\nc", "text"],
    ["a :: b\nc", "code"],
    ["a -> b\nc", "code"],
    ["a || b\nc", "code"],
    ["a && b\nc", "code"],
    ['<div class="x">\nhi', "code"],
    ["  </p\n  >", "code"], // a tag may cross lines
    ["<3 you\nok", "text"], // "<" must be followed by a letter
    ["< div>\nok", "text"],
    ["<a never closed\nmore", "text"],
    ["$ npm install\nok", "code"],
    ["$  two spaces\nok", "text"], // exactly one space after the prompt
    ["# heading\nmore", "code"],
    ["> quoted\nline", "code"],
    ["plain words\non two lines", "text"],

    // Every line terminator separates lines for the signals, but only a line
    // feed makes a text multi-line.
    ["a b\u2028return c;", "code"],
    ["a b\rreturn c;", "code"],
    ["a b\u2029return c", "text"],
    ["", "text"],
  ])("%j is %s", (text, expected) => {
    expect(classifyText(text)).toBe(expected);
  });
});
