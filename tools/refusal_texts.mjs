// Lists every text the backend can refuse with: the error kinds with their display templates
// and every declared text (the build's own listing of the lists of texts, written by
// talvik_said_list), the SQLite engine's own words for a broken rule of the schema, the codes a
// raise names as they are written, and the values each checked column allows. The page's
// refusal catalogue is held against this list by a test, so a new refusal cannot reach a café
// without Arabic words or a mark that no person can act on it.
//
//   node tools/refusal_texts.mjs SAID_LIST.json SOURCE_DIR OUTPUT.json [SQLITE3]
//
// Each text keeps "{}" where the running program inserts a value.

import { readFileSync, readdirSync, writeFileSync, mkdirSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";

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

const unwrapped = (expression) => {
  let e = expression.trim();
  for (;;) {
    const wrapped = /^(?:std::string|std::string_view|std::move|fmt::runtime)\s*\(([^]*)\)$/s.exec(e);
    if (!wrapped) return e;
    e = wrapped[1].trim();
  }
};

function sourceFiles(folder) {
  const files = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) files.push(...sourceFiles(path));
    else if (/\.(cpp|hpp)$/.test(entry.name)) files.push(path);
  }
  return files.sort();
}


const MIGRATIONS_DIR = "infrastructure/persistence/migrations";

// The codes a raise names as they are written ('PAID'), by the part of its kind they fill: the
// page must have a word for each one a person can meet.
export function writtenCodes(sources, kinds) {
  const known = new Set(kinds.map((k) => k.kind));
  const codes = [];
  for (const { path, source } of sources) {
    const text = withoutComments(source);
    for (const m of text.matchAll(/\bAppError::(\w+)\s*\(/g)) {
      if (!known.has(m[1])) continue;
      const args = callArguments(text, m.index + m[0].length - 1);
      args.forEach((arg, part) => {
        const value = literalValue(unwrapped(arg));
        if (value !== null && /^[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)*$/.test(value)) {
          codes.push({ kind: m[1], part, value, where: `${path}:${text.slice(0, m.index).split("\n").length}` });
        }
      });
    }
  }
  return codes;
}

// The whole list: the declared texts, with the engine's words for the schema the migrations
// build (read with the given sqlite3 program) under the database kind.
export function backendRefusalList(said, sourceDir, sqlite3 = "sqlite3") {
  const migrations = join(sourceDir, MIGRATIONS_DIR);
  const sources = sourceFiles(sourceDir).map((path) => ({ path: relative(sourceDir, path), source: readFileSync(path, "utf8") }));
  const template = said.kinds.find((k) => k.kind === "Database").template;
  const engine = engineTexts(uniqueIndexes(migrations, sqlite3)).map((text) => ({
    kind: "Database",
    text: template.replace("{}", text),
    technical: true,
    where: ["schema"],
  }));
  const texts = new Map();
  for (const t of [...said.texts, ...engine]) {
    const key = `${t.kind}\u0000${t.text}`;
    const seen = texts.get(key);
    if (seen) seen.where.push(...t.where);
    else texts.set(key, { ...t, where: [...t.where] });
  }
  const sorted = [...texts.values()].sort((a, b) => (a.kind + a.text < b.kind + b.text ? -1 : 1));
  return { kinds: said.kinds, texts: sorted, codes: writtenCodes(sources, said.kinds), columns: checkedValues(migrations, sqlite3) };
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

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [saidList, sourceDir, output, sqlite3 = "sqlite3"] = process.argv.slice(2);
  if (!saidList || !sourceDir || !output) {
    console.error("usage: node refusal_texts.mjs SAID_LIST.json SOURCE_DIR OUTPUT.json [SQLITE3]");
    process.exit(2);
  }
  const list = backendRefusalList(JSON.parse(readFileSync(saidList, "utf8")), sourceDir, sqlite3);
  mkdirSync(dirname(output), { recursive: true });
  writeFileSync(output, JSON.stringify(list, null, 1) + "\n");
}
