// Lists every text the backend can refuse with, read from the code itself: the error kinds with
// their display templates, the texts the services raise (a literal, a named constant, the
// pattern of a formatted message, a choice between texts, a local or a function's result that
// holds one), and the bounds' texts. A sentence it cannot follow is listed as unresolved, with
// where it stands, unless a short named list says where its texts are known. The page's
// refusal catalogue is held against this list by a test, so a new refusal cannot reach a café
// without Arabic words or a mark that no person can act on it.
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
        // Where the call ends, just past its ")".
        args.end = i + 1;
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

// The texts an argument stands for: a literal, a named text, a formatted pattern, a choice
// between texts, a local holding one of these, a function's result (or the error of an
// expected a function returned); null when it is only known at run time. `at.lookup(name)`
// gives a named text, `at.local(name)` the expression a local was set to before the raise,
// `at.result(name, part)` the texts a function returns ("value") or fails with ("error").
function textsOf(expression, at, depth = 0) {
  if (depth > 8) return null;
  const again = (e) => textsOf(e, at, depth + 1);
  const e = unwrapped(expression);
  const literal = literalValue(e);
  if (literal !== null) return [literal];
  const choice = ternary(e);
  if (choice) {
    const [yes, no] = [again(choice[0]), again(choice[1])];
    return yes === null || no === null ? null : [...new Set([...yes, ...no])];
  }
  const named = /^(?:[A-Za-z_]\w*::)*(k\w+)$/.exec(e);
  if (named) {
    const value = at.lookup(named[1]);
    return value === null ? null : [value];
  }
  if (/^[a-z_]\w*$/.test(e)) {
    const set = at.local(e);
    return set === null ? null : again(set);
  }
  const formatted = /^fmt::format\s*\(/.exec(e);
  if (formatted) {
    const args = callArguments(e, e.indexOf("("));
    const patterns = args.length > 0 ? again(args[0]) : null;
    return patterns === null ? null : patterns.map((p) => p.replace(/\{[^{}]*\}/g, "{}"));
  }
  // "text: " + value, a literal with what is only known at run time
  const parts = topLevelSplit(e, "+");
  if (parts.length > 1) {
    const texts = parts.map((part) => again(part));
    if (texts.some((t) => t !== null)) {
      let joined = [""];
      for (const t of texts) joined = joined.flatMap((head) => (t ?? ["{}"]).map((tail) => head + tail));
      return joined;
    }
    return null;
  }
  // A failed expected held in a local: what its function fails with.
  const failed = /^([a-z_]\w*)\s*(?:\.|->)\s*error\s*\(\s*\)$/.exec(e);
  if (failed) {
    const set = at.local(failed[1]);
    const called = set === null ? null : calledFunction(unwrapped(set));
    return called === null ? null : at.result(called, "error");
  }
  const called = calledFunction(e);
  return called === null ? null : at.result(called, "value");
}

// The name of the function a whole expression calls: `name(…)` or `a::b::name(…)`.
function calledFunction(expression) {
  const m = /^(?:[A-Za-z_]\w*::)*([A-Za-z_]\w*)\s*\(/.exec(expression);
  if (!m || ["fmt", "std"].includes(m[1])) return null;
  const args = callArguments(expression, m[0].length - 1);
  return args.end === expression.length ? m[1] : null;
}

// `a ? b : c` at the top level of an expression: [b, c] (a nested choice stays in c).
function ternary(expression) {
  let question = -1;
  let open = 0;
  for (const i of topLevel(expression)) {
    const c = expression[i];
    if (c === "?") {
      if (question < 0) question = i;
      else open++;
    } else if (c === ":" && question >= 0 && expression[i + 1] !== ":" && expression[i - 1] !== ":") {
      if (open === 0) return [expression.slice(question + 1, i).trim(), expression.slice(i + 1).trim()];
      open--;
    }
  }
  return null;
}

const unwrapped = (expression) => {
  let e = expression.trim();
  for (;;) {
    const wrapped = /^(?:std::string|std::string_view|std::move|fmt::runtime)\s*\(([^]*)\)$/s.exec(e);
    if (!wrapped) return e;
    e = wrapped[1].trim();
  }
};

// The expression the last declaration of `name` before `at` sets it to, within the function
// around `at` (text that follows the last closing brace at the start of a line).
function localsBefore(source, at) {
  const start = Math.max(0, source.lastIndexOf("\n}", at));
  const body = source.slice(start, at);
  return (name) => {
    const declared = new RegExp(
      `(?:std::string|std::string_view|auto|const\\s+char\\s*\\*)\\s*&?\\s+${name}\\s*(?:=\\s*([^;]+)|\\{([^;]*)\\});`,
      "g",
    );
    let found = null;
    for (const m of body.matchAll(declared)) found = (m[1] ?? m[2]).trim();
    return found;
  };
}

// The positions of an expression's characters outside any literal and bracket.
function* topLevel(expression) {
  let depth = 0;
  for (let i = 0; i < expression.length; i++) {
    const c = expression[i];
    if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < expression.length && expression[j] !== c) j += expression[j] === "\\" ? 2 : 1;
      i = j;
    } else if ("({[".includes(c)) depth++;
    else if (")}]".includes(c)) depth--;
    else if (depth === 0) yield i;
  }
}

function topLevelSplit(expression, separator) {
  const parts = [];
  let start = 0;
  for (const i of topLevel(expression)) {
    if (expression[i] !== separator) continue;
    parts.push(expression.slice(start, i).trim());
    start = i + 1;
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

// A kind whose template is its carried sentence after a head ("Access denied: {}"), or that
// sentence alone: what it carries is a text a service wrote, not a value from the data.
export const carriesText = (template) => template === "{}" || template.endsWith(": {}");

// The raises whose text this reader cannot follow, each with the reason its texts are known
// otherwise: the one way a sentence may stay out of the list. Keyed by kind and expression, and
// by file where the expression is not one of a kind's everywhere.
export const PASSED_ON = [
  // A bound's text, or its text with the value refused in the place of its "{}".
  ...["Validation", "Database", "InvalidDiscount"].flatMap((kind) =>
    ["b.text", "b.low_text", "filled"].map((expression) => ({
      kind,
      where: "core/bounds.cpp",
      expression,
      why: "the bounds' table, listed",
    })),
  ),
  { kind: "Database", expression: "e.what()", why: "a library's own fault, technical" },
  {
    kind: "Validation",
    where: "application/backup/restore.cpp",
    expression: "std::string(e.message())",
    why: "a refusal of the restore's own steps passed on, listed under its kind",
  },
  {
    kind: "Validation",
    where: "commands/online.cpp",
    expression: "std::string(e.message())",
    why: "the platform address refusal passed on, listed under its kind",
  },
  { kind: "Validation", where: "commands/backup.cpp", expression: "opened.error()", why: "the desktop's own words" },
  { kind: "Validation", where: "commands/backup.cpp", expression: "e.what()", why: "a fault of the link, technical" },
  {
    kind: "InvalidInboundPayload",
    where: "application/connector/intake.cpp",
    expression: "read.error().describe()",
    why: "the reader's account of a payload, technical",
  },
  {
    kind: "InvalidInboundPayload",
    where: "application/connector/intake.cpp",
    expression: "fault->fmt()",
    why: "a bound's text, from the bounds' table, listed; the platform's reason, technical",
  },
  // The platform's answers refused by a bound before they are stored.
  ...[
    ["ConnectorPairingFailed", "application/connector/connection.cpp"],
    ["ConnectorNetwork", "application/connector/catalog.cpp"],
  ].map(([kind, where]) => ({
    kind,
    where,
    expression: "fault->fmt()",
    why: "a bound's text, from the bounds' table, listed; the platform's answer refused, technical",
  })),
  {
    kind: "ImportRejected",
    where: "application/common/import_reader.hpp",
    expression: "std::move(text)",
    why: "a bound's text, from the bounds' table, listed, after the Arabic label of the file's row",
  },
  // The platform's answers: the status words of an endpoint and the body it sent, which the
  // kinds' words carry as they are.
  ...["std::string(e.unauthorized)", "std::string(e.forbidden)", "text"].flatMap((expression) =>
    ["ConnectorUnauthorized", "ConnectorForbidden", "ConnectorPairingFailed", "ConnectorNetwork"].map((kind) => ({
      kind,
      where: "infrastructure/connector/transport.cpp",
      expression,
      why: "the platform's own answer",
    })),
  ),
];

const BOUNDS_FILE = "core/bounds.hpp";

// The kinds with their templates, every text a service raises ({ kind, text, where }), and the
// raises the reader could not follow (`unresolved`), which a test holds to be none.
// `schema` lists the unique indexes whose broken rule the engine reports in its own words.
export function backendRefusals(sourceDir, schema) {
  const files = [join(sourceDir, KINDS_FILE), ...sourceFiles(sourceDir)].map((path) => ({
    path: relative(sourceDir, path),
    source: readFileSync(path, "utf8"),
  }));
  return refusalsOf(files, schema);
}

// The same, from files given as { path, source } with paths relative to the source folder.
export function refusalsOf(sources, schema = [], passedOn = PASSED_ON) {
  const kinds = [];
  const kindsFile = sources.find((f) => f.path === KINDS_FILE);
  if (!kindsFile) throw new Error(`no ${KINDS_FILE}`);
  for (const m of kindsFile.source.matchAll(/^X\((\w+),\s*(\d+),\s*("(?:[^"\\]|\\.)*")\)/gm)) {
    kinds.push({ kind: m[1], template: literalValue(m[3]) });
  }
  if (kinds.length === 0) throw new Error(`no error kinds in ${KINDS_FILE}`);
  const templateOf = new Map(kinds.map((k) => [k.kind, k.template]));

  const files = sources
    .filter((f) => /\.(cpp|hpp)$/.test(f.path))
    .map((f) => ({ path: f.path, source: withoutComments(f.source) }));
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
  const lineOf = (file, at) => `${file.path}:${file.source.slice(0, at).split("\n").length}`;
  const add = (kind, text, file, at) => {
    const key = `${kind}\u0000${text}`;
    if (!texts.has(key)) texts.set(key, { kind, text, where: [] });
    const where = file ? lineOf(file, at) : file === null ? "schema" : BOUNDS_FILE;
    if (!texts.get(key).where.includes(where)) texts.get(key).where.push(where);
  };
  // What a function gives back: the texts of its every `return` ("value") or of its every
  // `std::unexpected(…)` ("error"), read from its definition; null unless each one is known.
  const definitions = (name) => {
    const found = [];
    for (const file of files) {
      for (const m of file.source.matchAll(new RegExp(`(?<![\\w.>:])${name}\\s*\\(`, "g"))) {
        const params = callArguments(file.source, m.index + m[0].length - 1);
        const open = /^\s*(?:const\s*)?(?:noexcept\s*)?(?:->\s*[^{;]+)?\{/.exec(file.source.slice(params.end));
        if (!open || !declaresFunction(file.source, m.index, params)) continue;
        const start = params.end + open[0].length - 1;
        const body = callArguments(file.source, start);
        found.push({ file, start, end: body.end });
      }
    }
    return found;
  };
  const following = new Set();
  const result = (name, part) => {
    const key = `${name} ${part}`;
    if (following.has(key)) return null;
    following.add(key);
    try {
      const bodies = definitions(name);
      if (bodies.length === 0) return null;
      const texts = new Set();
      for (const { file, start, end } of bodies) {
        const body = file.source.slice(0, end);
        const ends = part === "value" ? /\breturn\s+([^;]+);/g : /\bstd::unexpected\s*\(/g;
        let any = false;
        for (const m of body.slice(start).matchAll(ends)) {
          const where = start + m.index;
          const expression =
            part === "value" ? m[1] : callArguments(body, where + m[0].length - 1)[0] ?? "";
          const carried = textsOf(expression, contextAt(file, where));
          if (carried === null) return null;
          for (const t of carried) texts.add(t);
          any = true;
        }
        if (!any) return null;
      }
      return [...texts];
    } finally {
      following.delete(key);
    }
  };
  const contextAt = (file, at) => ({ lookup: lookupIn(file), local: localsBefore(file.source, at), result });
  const unresolved = [];
  const codes = [];
  // A kind whose carried part is a value (an id, a name) takes whatever the data holds; one
  // whose carried part is a sentence must say which sentences.
  const cannotFollow = (kind, expression, file, at) => {
    if (!carriesText(templateOf.get(kind))) return;
    const e = expression.trim();
    const passed = passedOn.some(
      (p) => p.kind === kind && p.expression === e && (p.where === undefined || p.where === file.path),
    );
    if (!passed) unresolved.push({ kind, expression: e, where: lineOf(file, at) });
  };
  const forwards = new Map();
  const raise = /\bAppError::(\w+)\s*\(/g;
  for (const file of files) {
    for (const m of file.source.matchAll(raise)) {
      const kind = m[1] === "validation" ? "Validation" : m[1];
      const template = templateOf.get(kind);
      if (template === undefined) continue;
      const args = callArguments(file.source, m.index + m[0].length - 1);
      // The codes a raise names as they are written ('PAID'), by the part they fill.
      args.forEach((arg, part) => {
        const value = literalValue(unwrapped(arg));
        if (value !== null && /^[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)*$/.test(value)) codes.push({ kind, part, value, where: lineOf(file, m.index) });
      });
      // Only a kind whose whole variable part is one carried text takes a literal.
      if (template.split("{}").length !== 2) continue;
      if (args.length !== 1) continue;
      const carried = textsOf(args[0], contextAt(file, m.index));
      if (carried !== null) {
        for (const text of carried) add(kind, template.replace("{}", text), file, m.index);
        continue;
      }
      const forwarded = forwardedParameter(file.source, m.index, args[0]);
      if (!forwarded) {
        cannotFollow(kind, args[0], file, m.index);
        continue;
      }
      const key = `${kind} ${forwarded.name} ${forwarded.index} ${file.path}`;
      forwards.set(key, { kind, template, file, ...forwarded });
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
      for (const m of file.source.matchAll(new RegExp(`(?<![\\w.>:])${name}\\s*\\(`, "g"))) {
        const args = callArguments(file.source, m.index + m[0].length - 1);
        if (declaresFunction(file.source, m.index, args)) continue;
        if (index >= args.length) continue;
        const carried = textsOf(args[index], contextAt(file, m.index));
        if (carried !== null) for (const text of carried) add(kind, template.replace("{}", text), file, m.index);
        else if (!forwardedParameter(file.source, m.index, args[index])) cannotFollow(kind, args[index], file, m.index);
      }
    }
  }
  const bounds = byPath.get(BOUNDS_FILE);
  if (bounds) for (const { kind, text } of boundTexts(bounds.source)) add(kind, templateOf.get(kind).replace("{}", text));
  for (const text of engineTexts(schema)) add("Database", `Database error: ${text}`, null);
  const sorted = [...texts.values()].sort((a, b) => (a.kind + a.text < b.kind + b.text ? -1 : 1));
  return { kinds, texts: sorted, unresolved, codes };
}

// A name followed by "(" that declares or defines the function rather than calling it: a type
// stands before it, or its arguments are parameters (a type and a name).
function declaresFunction(source, at, args) {
  const before = source.slice(Math.max(0, at - 80), at);
  const word = /([\w>&*]+)\s*$/.exec(before);
  if (word !== null && !["return", "throw", "co_return", "else", "case"].includes(word[1])) return true;
  return args.some((a) => /^(?:const\s+)?[\w:<>]+(?:\s*[&*]+\s*|\s+)[a-z_]\w*$/.test(a));
}

// The refusal texts of the bounds' table: each bound's text and its text below the lowest
// value, under the kind the bound says with (`Says::database`, `Says::invalid_discount`, else a
// validation).
function boundTexts(source) {
  const found = [];
  for (const m of source.matchAll(/\bBound\s+k\w+\s*(?:=\s*\w+\(\s*)?\{/g)) {
    const args = callArguments(source, m.index + m[0].length - 1);
    const kind = args.some((a) => a === "Says::database")
      ? "Database"
      : args.some((a) => a === "Says::invalid_discount")
        ? "InvalidDiscount"
        : "Validation";
    for (const a of args.slice(4, 6)) {
      const text = literalValue(a);
      if (text !== null && text !== "") found.push({ kind, text });
    }
  }
  return found;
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

// The answer of one query to a scratch database built by every migration.
function runSchema(migrationsDir, sqlite3, query) {
  const script = readdirSync(migrationsDir)
    .filter((name) => name.endsWith(".sql"))
    .sort()
    .map((name) => readFileSync(join(migrationsDir, name), "utf8"))
    .join("\n;\n");
  const out = execFileSync(sqlite3, ["-batch", ":memory:"], {
    input: `.output /dev/null\n${script}\n;\n.output stdout\n${query}\n`,
    encoding: "utf8",
    maxBuffer: 64 * 1024 * 1024,
  });
  return out.trim().split("\n").pop();
}

// The unique indexes of the schema the migrations build, read from a scratch database.
export function uniqueIndexes(migrationsDir, sqlite3) {
  const query =
    "SELECT json_group_array(json_object('table', m.name, 'index', il.name, 'columns', " +
    "(SELECT json_group_array(ii.name) FROM pragma_index_info(il.name) ii))) " +
    "FROM sqlite_master m, pragma_index_list(m.name) il WHERE m.type = 'table' AND il.\"unique\" = 1;";
  return JSON.parse(runSchema(migrationsDir, sqlite3, query));
}

// The values each text column of the schema allows ("orders.order_status": [...]), read from
// its CHECK (column IN (...)) rules in the schema the migrations build.
export function checkedValues(migrationsDir, sqlite3) {
  const query = "SELECT json_group_array(json_object('table', name, 'sql', sql)) FROM sqlite_master WHERE type = 'table';";
  const tables = JSON.parse(runSchema(migrationsDir, sqlite3, query));
  const values = {};
  for (const { table, sql } of tables) {
    for (const m of (sql ?? "").matchAll(/\bCHECK\s*\(\s*(\w+)\s+IN\s*\(([^)]*)\)\s*\)/g)) {
      values[`${table}.${m[1]}`] = [...m[2].matchAll(/'([^']*)'/g)].map((v) => v[1]);
    }
  }
  return values;
}

// The whole list, the schema read with the given sqlite3 program.
export function backendRefusalList(sourceDir, sqlite3 = "sqlite3") {
  const migrations = join(sourceDir, MIGRATIONS_DIR);
  return { ...backendRefusals(sourceDir, uniqueIndexes(migrations, sqlite3)), columns: checkedValues(migrations, sqlite3) };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [sourceDir, output, sqlite3 = "sqlite3"] = process.argv.slice(2);
  if (!sourceDir || !output) {
    console.error("usage: node refusal_texts.mjs SOURCE_DIR OUTPUT.json [SQLITE3]");
    process.exit(2);
  }
  const list = backendRefusalList(sourceDir, sqlite3);
  // Written all the same: the page's catalogue test names each one as a failure.
  for (const { kind, expression, where } of list.unresolved)
    console.error(`refusal_texts: ${where}: the text of ${kind} raised with \`${expression}\` cannot be followed`);
  mkdirSync(dirname(output), { recursive: true });
  writeFileSync(output, JSON.stringify(list, null, 1) + "\n");
}
