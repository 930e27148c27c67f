// Lists every text the backend can refuse with, read from the code itself: the error kinds with
// their display templates, and the texts the services raise as literals (directly, through a
// named constant, or as the pattern of a formatted message). The page's refusal catalogue is
// held against this list by a test, so a new refusal cannot reach a café without Arabic words
// or a mark that no person can act on it.
//
//   node tools/refusal_texts.mjs SOURCE_DIR OUTPUT.json [SQLITE3]
//
// Each text keeps "{}" where the running program inserts a value.

import { readFileSync, readdirSync, writeFileSync, mkdirSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";

const KINDS_FILE = "core/app_error_kinds.inc";
const MIGRATIONS_DIR = "infrastructure/persistence/migrations";

// A C++ text literal's value (the escapes our sources use).
function unescape(body) {
  return body.replace(/\\(x[0-9a-fA-F]{2}|u[0-9a-fA-F]{4}|[nrt"'\\])/g, (_, e) => {
    if (e[0] === "x" || e[0] === "u") return String.fromCodePoint(parseInt(e.slice(1), 16));
    return { n: "\n", r: "\r", t: "\t" }[e] ?? e;
  });
}

// Comments blanked out, literals kept, so that a commented-out raise is not listed.
function withoutComments(source) {
  let out = "";
  for (let i = 0; i < source.length; ) {
    const c = source[i];
    if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < source.length && source[j] !== c) j += source[j] === "\\" ? 2 : 1;
      out += source.slice(i, j + 1);
      i = j + 1;
    } else if (source.startsWith("//", i)) {
      while (i < source.length && source[i] !== "\n") i++;
    } else if (source.startsWith("/*", i)) {
      const end = source.indexOf("*/", i + 2);
      const next = end < 0 ? source.length : end + 2;
      // Its line breaks stay, so that the lines of what follows keep their numbers.
      out += source.slice(i, next).replace(/[^\n]/g, "");
      i = next;
    } else {
      out += c;
      i++;
    }
  }
  return out;
}

// One or more adjacent literals ("a" "b"), the whole expression and nothing else.
const LITERALS = /^(?:u8)?"((?:[^"\\]|\\.)*)"(?:\s*(?:u8)?"(?:[^"\\]|\\.)*")*$/s;
function literalValue(expression) {
  if (!LITERALS.test(expression)) return null;
  let value = "";
  for (const m of expression.matchAll(/"((?:[^"\\]|\\.)*)"/gs)) value += unescape(m[1]);
  return value;
}

// The top-level arguments of the call whose "(" is at `open`.
function callArguments(source, open) {
  const args = [];
  let depth = 0;
  let start = open + 1;
  for (let i = open; i < source.length; i++) {
    const c = source[i];
    if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < source.length && source[j] !== c) j += source[j] === "\\" ? 2 : 1;
      i = j;
    } else if (c === "(" || c === "{" || c === "[") {
      depth++;
    } else if (c === ")" || c === "}" || c === "]") {
      depth--;
      if (depth === 0) {
        const last = source.slice(start, i).trim();
        if (last !== "" || args.length > 0) args.push(last);
        return args;
      }
    } else if (c === "," && depth === 1) {
      args.push(source.slice(start, i).trim());
      start = i + 1;
    }
  }
  return args;
}

// Named texts: `constexpr std::string_view kName = "…";` and the like, by file.
const CONSTANT =
  /\b(?:constexpr|const)\s+(?:std::string_view|std::string|const\s+char\s*\*|char\s+const\s*\*|auto)\s+(k\w+)(?:\[\])?\s*=\s*((?:(?:u8)?"(?:[^"\\]|\\.)*"\s*)+);/gs;

function constantsOf(source) {
  const found = new Map();
  for (const m of source.matchAll(CONSTANT)) found.set(m[1], literalValue(m[2].trim()));
  return found;
}

// The text an argument stands for: a literal, a named text, a formatted pattern, or null when
// it is only known at run time.
function textOf(expression, lookup) {
  let e = expression.trim();
  for (;;) {
    const wrapped = /^(?:std::string|std::string_view|std::move|fmt::runtime)\s*\(([^]*)\)$/s.exec(e);
    if (!wrapped) break;
    e = wrapped[1].trim();
  }
  const literal = literalValue(e);
  if (literal !== null) return literal;
  const named = /^(?:[A-Za-z_]\w*::)*(k\w+)$/.exec(e);
  if (named) return lookup(named[1]);
  const formatted = /^fmt::format\s*\(/.exec(e);
  if (formatted) {
    const args = callArguments(e, e.indexOf("("));
    const pattern = args.length > 0 ? textOf(args[0], lookup) : null;
    return pattern === null ? null : pattern.replace(/\{[^{}]*\}/g, "{}");
  }
  // "text: " + value, a literal with what is only known at run time
  const parts = topLevelSplit(e, "+");
  if (parts.length > 1) {
    const texts = parts.map((part) => textOf(part, lookup));
    if (texts.some((t) => t !== null)) return texts.map((t) => t ?? "{}").join("");
  }
  return null;
}

function topLevelSplit(expression, separator) {
  const parts = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < expression.length; i++) {
    const c = expression[i];
    if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < expression.length && expression[j] !== c) j += expression[j] === "\\" ? 2 : 1;
      i = j;
    } else if ("({[".includes(c)) depth++;
    else if (")}]".includes(c)) depth--;
    else if (c === separator && depth === 0) {
      parts.push(expression.slice(start, i).trim());
      start = i + 1;
    }
  }
  parts.push(expression.slice(start).trim());
  return parts;
}

// The parameter a raise passes on unchanged (`refuse(message)` throwing the kind with
// `message`): the enclosing function's name and the parameter's position, so that the texts
// its callers hand it are listed under the kind it raises.
function forwardedParameter(source, at, expression) {
  let e = expression.trim();
  for (;;) {
    const wrapped = /^(?:std::string|std::string_view|std::move|fmt::runtime)\s*\(([^]*)\)$/s.exec(e);
    if (!wrapped) break;
    e = wrapped[1].trim();
  }
  const formatted = /^fmt::format\s*\(/.test(e) ? callArguments(e, e.indexOf("(")) : null;
  if (formatted) return forwardedParameter(source, at, formatted[0] ?? "");
  if (!/^[a-z_]\w*$/.test(e)) return null;
  // A body's opening brace, or a constructor's list of member initialisers.
  const header = /\b([A-Za-z_]\w*)\s*\(([^(){};]*)\)\s*(?:const\s*)?(?:noexcept\s*)?(?:\{|:(?!:))/g;
  let found = null;
  for (const m of source.slice(0, at).matchAll(header)) {
    const params = topLevelSplit(m[2], ",");
    const index = params.findIndex((p) => new RegExp(`\\b${e}$`).test(p.trim()));
    if (index >= 0) found = { name: m[1], index };
  }
  return found;
}

function sourceFiles(folder) {
  const files = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) files.push(...sourceFiles(path));
    else if (/\.(cpp|hpp)$/.test(entry.name)) files.push(path);
  }
  return files.sort();
}

// The kinds with their templates, and every text raised with a literal: { kind, text, where }.
// `schema` lists the unique indexes whose broken rule the engine reports in its own words.
export function backendRefusals(sourceDir, schema) {
  const kinds = [];
  const kindsText = readFileSync(join(sourceDir, KINDS_FILE), "utf8");
  for (const m of kindsText.matchAll(/^X\((\w+),\s*(\d+),\s*("(?:[^"\\]|\\.)*")\)/gm)) {
    kinds.push({ kind: m[1], template: literalValue(m[3]) });
  }
  if (kinds.length === 0) throw new Error(`no error kinds in ${KINDS_FILE}`);
  const templateOf = new Map(kinds.map((k) => [k.kind, k.template]));

  const files = sourceFiles(sourceDir).map((path) => ({
    path: relative(sourceDir, path),
    source: withoutComments(readFileSync(path, "utf8")),
  }));
  for (const file of files) file.constants = constantsOf(file.source);
  const everywhere = new Map();
  for (const file of files)
    for (const [name, value] of file.constants) everywhere.set(name, [...(everywhere.get(name) ?? []), value]);

  // A named text is the file's own, else the one of that name anywhere when it is unique.
  const lookupIn = (file) => (name) => {
    if (file.constants.has(name)) return file.constants.get(name);
    const values = new Set(everywhere.get(name) ?? []);
    return values.size === 1 ? [...values][0] : null;
  };
  const texts = new Map();
  const add = (kind, text, file, at) => {
    const key = `${kind}\u0000${text}`;
    if (!texts.has(key)) texts.set(key, { kind, text, where: [] });
    const where = file ? `${file.path}:${file.source.slice(0, at).split("\n").length}` : "schema";
    if (!texts.get(key).where.includes(where)) texts.get(key).where.push(where);
  };
  const forwards = new Map();
  const raise = /\bAppError::(\w+)\s*\(/g;
  for (const file of files) {
    const lookup = lookupIn(file);
    for (const m of file.source.matchAll(raise)) {
      const kind = m[1] === "validation" ? "Validation" : m[1];
      const template = templateOf.get(kind);
      // Only a kind whose whole variable part is one carried text takes a literal.
      if (template === undefined || template.split("{}").length !== 2) continue;
      const args = callArguments(file.source, m.index + m[0].length - 1);
      if (args.length !== 1) continue;
      const carried = textOf(args[0], lookup);
      if (carried !== null) add(kind, template.replace("{}", carried), file, m.index);
      else {
        const forwarded = forwardedParameter(file.source, m.index, args[0]);
        const key = forwarded && `${kind} ${forwarded.name} ${forwarded.index} ${file.path}`;
        if (forwarded) forwards.set(key, { kind, template, file, ...forwarded });
      }
    }
  }
  // Who can call a function: its own file, and the files that include its header, directly or
  // through other headers.
  const byPath = new Map(files.map((f) => [f.path, f]));
  const includes = (file, seen = new Set()) => {
    for (const m of file.source.matchAll(/#include\s+"([^"]+)"/g)) {
      if (seen.has(m[1]) || !byPath.has(m[1])) continue;
      seen.add(m[1]);
      includes(byPath.get(m[1]), seen);
    }
    return seen;
  };
  for (const file of files) file.sees = includes(file);
  for (const { kind, template, name, index, file: home } of forwards.values()) {
    // A function of a .cpp file is declared in the header of the same name.
    const homes = [home.path, home.path.replace(/\.cpp$/, ".hpp")];
    for (const file of files.filter((f) => f === home || homes.some((h) => f.sees.has(h)))) {
      const lookup = lookupIn(file);
      for (const m of file.source.matchAll(new RegExp(`(?<![\\w.>:])${name}\\s*\\(`, "g"))) {
        const args = callArguments(file.source, m.index + m[0].length - 1);
        const carried = index < args.length ? textOf(args[index], lookup) : null;
        if (carried !== null) add(kind, template.replace("{}", carried), file, m.index);
      }
    }
  }
  for (const text of engineTexts(schema)) add("Database", `Database error: ${text}`, null);
  const sorted = [...texts.values()].sort((a, b) => (a.kind + a.text < b.kind + b.text ? -1 : 1));
  return { kinds, texts: sorted };
}

// The SQLite engine's own refusals that a service passes on: a broken unique rule of the
// schema (one text per unique index, as the engine writes it), a missing referenced row, and
// the other rules by their general form.
function engineTexts(schema) {
  const texts = ["FOREIGN KEY constraint failed", "CHECK constraint failed: {}", "NOT NULL constraint failed: {}"];
  for (const { table, index, columns } of schema) {
    texts.push(
      columns.includes(null)
        ? `UNIQUE constraint failed: index '${index}'`
        : `UNIQUE constraint failed: ${columns.map((c) => `${table}.${c}`).join(", ")}`,
    );
  }
  return texts;
}

// The unique indexes of the schema the migrations build, read from a scratch database.
export function uniqueIndexes(migrationsDir, sqlite3) {
  const script = readdirSync(migrationsDir)
    .filter((name) => name.endsWith(".sql"))
    .sort()
    .map((name) => readFileSync(join(migrationsDir, name), "utf8"))
    .join("\n;\n");
  const query =
    "SELECT json_group_array(json_object('table', m.name, 'index', il.name, 'columns', " +
    "(SELECT json_group_array(ii.name) FROM pragma_index_info(il.name) ii))) " +
    "FROM sqlite_master m, pragma_index_list(m.name) il WHERE m.type = 'table' AND il.\"unique\" = 1;";
  const out = execFileSync(sqlite3, ["-batch", ":memory:"], {
    input: `.output /dev/null\n${script}\n;\n.output stdout\n${query}\n`,
    encoding: "utf8",
  });
  const rows = JSON.parse(out.trim().split("\n").pop());
  return rows;
}

// The whole list, the schema read with the given sqlite3 program.
export function backendRefusalList(sourceDir, sqlite3 = "sqlite3") {
  return backendRefusals(sourceDir, uniqueIndexes(join(sourceDir, MIGRATIONS_DIR), sqlite3));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [sourceDir, output, sqlite3 = "sqlite3"] = process.argv.slice(2);
  if (!sourceDir || !output) {
    console.error("usage: node refusal_texts.mjs SOURCE_DIR OUTPUT.json [SQLITE3]");
    process.exit(2);
  }
  const list = backendRefusalList(sourceDir, sqlite3);
  mkdirSync(dirname(output), { recursive: true });
  writeFileSync(output, JSON.stringify(list, null, 1) + "\n");
}
