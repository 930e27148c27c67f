// One slice of the main window's state: a small store of its own. Components subscribe to the
// slices they read, so a write to one slice re-renders only the readers of that slice.
export type Listener = () => void;

export interface Slice<T extends object> {
  // The same object until a field changes; safe as a `useSyncExternalStore` snapshot.
  get(): T;
  // Merges the fields given. When none of them differs from what is held, nothing changes
  // and no listener is called: a poll that answers the same as last time re-renders nobody.
  set(patch: Partial<T>): void;
  subscribe(listener: Listener): () => void;
}

function isPlainRecord(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== "object") return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

// Equal for a slice's purposes: the same value, two sets with the same members, or two plain
// records (a counters answer, say) whose fields are the same values. Lists count as changed
// whenever they are new: their answers are rebuilt from JSON and comparing them costs more
// than the render.
export function sameValue(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (a instanceof Set && b instanceof Set) {
    if (a.size !== b.size) return false;
    for (const member of a) if (!b.has(member)) return false;
    return true;
  }
  if (isPlainRecord(a) && isPlainRecord(b)) {
    const keys = Object.keys(a);
    if (keys.length !== Object.keys(b).length) return false;
    return keys.every((key) => Object.prototype.hasOwnProperty.call(b, key) && Object.is(a[key], b[key]));
  }
  return false;
}

export function createSlice<T extends object>(initial: T): Slice<T> {
  let state = initial;
  const listeners = new Set<Listener>();
  return {
    get: () => state,
    set(patch) {
      let next: T | null = null;
      for (const key of Object.keys(patch) as (keyof T)[]) {
        if (sameValue(state[key], patch[key])) continue;
        next ??= { ...state };
        next[key] = patch[key] as T[keyof T];
      }
      if (next === null) return;
      state = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}
