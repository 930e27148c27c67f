import { afterEach, describe, expect, it, vi } from "vitest";
import {
  bridgeTransport,
  createCallLayer,
  detectTransport,
  isSessionEnded,
  Refusal,
  windowTransport,
  WINDOW_EVENT,
  type Args,
  type RecordedCall,
  type Transport,
} from "./ipc";

function recordingTransport(reply: string | Error) {
  const calls: { command: string; args: Args }[] = [];
  const transport: Transport = {
    async call(command, args) {
      calls.push({ command, args });
      if (reply instanceof Error) throw reply;
      return reply;
    },
    listen: async () => () => undefined,
  };
  return { calls, transport };
}

afterEach(() => vi.restoreAllMocks());

describe("invokeCommand", () => {
  it("adds the current session's token, first, to every command but the signed-out page's", async () => {
    const { calls, transport } = recordingTransport('{"success":true,"data":1,"error":null}');
    const layer = createCallLayer(() => transport);
    const sent = async (step: () => Promise<unknown>) => {
      await step();
      const last = calls[calls.length - 1]!;
      return `${last.command} ${JSON.stringify(last.args)}`;
    };

    const before = [
      await sent(() => layer.invokeCommand("get_database_health")),
      await sent(() => layer.invokeCommand("list_products", { activeOnly: true })),
    ];
    layer.setSession("tok");
    const during = [
      await sent(() => layer.invokeCommand("list_products", { activeOnly: true })),
      await sent(() => layer.invokeCommand("my_tabs")),
      await sent(() => layer.invokeCommand("login", { input: { username: "sara", pin: "1357" } })),
      await sent(() => layer.invokeCommand("check_admin_exists")),
      await sent(() => layer.invokeCommand("setup_initial_admin", { input: {} })),
      await sent(() => layer.invokeWithoutSession("create_unified_order", { input: { orderType: "PICKUP" } })),
    ];
    layer.setSession(null);
    const after = [await sent(() => layer.invokeCommand("logout_session"))];

    expect({ before, during, after }).toEqual({
      before: ["get_database_health {}", 'list_products {"activeOnly":true}'],
      during: [
        'list_products {"sessionToken":"tok","activeOnly":true}',
        'my_tabs {"sessionToken":"tok"}',
        'login {"input":{"username":"sara","pin":"1357"}}',
        "check_admin_exists {}",
        'setup_initial_admin {"input":{}}',
        'create_unified_order {"input":{"orderType":"PICKUP"}}',
      ],
      after: ["logout_session {}"],
    });
  });

  it("fixes the token when the call is made, not when the transport gets to it", async () => {
    let release: (reply: string) => void = () => undefined;
    const calls: Args[] = [];
    const layer = createCallLayer(() => ({
      call: (_command, args) => {
        calls.push(args);
        return new Promise<string>((resolve) => (release = resolve));
      },
      listen: async () => () => undefined,
    }));
    layer.setSession("owner-token");
    const pending = layer.invokeCommand("logout_session");
    layer.setSession(null);
    release('{"success":true,"data":null}');
    await pending;
    expect(calls).toEqual([{ sessionToken: "owner-token" }]);
  });

  it.each([
    ['{"success":true,"data":{"x":1},"error":null}', { x: 1 }],
    ['{"success":true,"data":null,"error":null}', null],
  ])("yields data of a successful envelope (%s)", async (reply, expected) => {
    const layer = createCallLayer(() => recordingTransport(reply).transport);
    await expect(layer.invokeCommand("cmd")).resolves.toEqual(expected);
  });

  it.each([
    ['{"success":false,"data":null,"error":{"code":"X_ERROR","message":"رسالة"}}', "رسالة", new Refusal("رسالة", "رسالة")],
    ['{"success":false,"data":null,"error":null}', "Command cmd failed", new Refusal("Command cmd failed", "Command cmd failed")],
    ['{"success":true,"error":null}', "Command cmd failed", new Refusal("Command cmd failed", "Command cmd failed")],
    [new Error("Command cmd not found"), "Command cmd not found", new Error("Command cmd not found")],
  ])("fails with the message and logs it (%s)", async (reply, text, thrown) => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const layer = createCallLayer(() => recordingTransport(reply).transport);
    await expect(layer.invokeCommand("cmd")).rejects.toThrow(thrown);
    expect(log).toHaveBeenCalledWith("[IPC ERROR] cmd:", text);
  });

  it("fails with the page's words for a refusal it knows, and logs the backend's text", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const reply = '{"success":false,"error":{"code":"LOGIN_FAILED","message":"Invalid username, PIN, or password"}}';
    const layer = createCallLayer(() => recordingTransport(reply).transport);
    await expect(layer.invokeCommand("login")).rejects.toThrow(
      new Refusal("اسم المستخدم أو رمز الدخول غير صحيح.", "Invalid username, PIN, or password"),
    );
    expect(log).toHaveBeenCalledWith("[IPC ERROR] login:", "Invalid username, PIN, or password");
  });

  it.each([
    ["a held session refused", "AUTH_ERROR", "User account is deactivated", "held", ["held"]],
    ["a session refused with no token held", "AUTH_ERROR", "Session is invalid or has expired", null, []],
    ["a session text under another code", "LOGIN_FAILED", "User account is deactivated", "held", []],
    ["a refused role", "AUTH_FORBIDDEN", "Access denied: Owner privilege required for this operation", "held", []],
  ])("tells the shell of %s only when the backend no longer accepts the held one", async (_what, code, text, held, told) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const reply = JSON.stringify({ success: false, error: { code, message: text } });
    const layer = createCallLayer(() => recordingTransport(reply).transport);
    const tokens: string[] = [];
    layer.onSessionEnded((token) => tokens.push(token));
    layer.setSession(held);
    const failure = await layer.invokeCommand("my_tabs").catch((reason: unknown) => reason);
    expect(tokens).toEqual(told);
    expect(isSessionEnded(failure)).toBe(told.length > 0);
  });

  it.each([
    ["the bridge gone", new TypeError("Failed to fetch")],
    ["a proxy with nothing behind it", new Error("HTTP 502")],
  ])("says the program is not answering when %s, and logs the browser's text", async (_what, failure) => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const layer = createCallLayer(() => recordingTransport(failure).transport);
    await expect(layer.invokeCommand("list_products")).rejects.toThrow(/^البرنامج مش بيرد دلوقتي/);
    expect(log).toHaveBeenCalledWith("[IPC ERROR] list_products:", failure.message);
  });
});

describe("window transport", () => {
  it("posts the command and its args and returns the reply text", async () => {
    const postMessage = vi.fn(async () => '{"success":true}');
    const transport = windowTransport({ postMessage }, new EventTarget());
    await expect(transport.call("get_database_health", { a: 1 })).resolves.toBe('{"success":true}');
    expect(postMessage).toHaveBeenCalledWith({ command: "get_database_health", args: { a: 1 } });
  });

  it("passes the shell's refusal text on", async () => {
    const transport = windowTransport(
      { postMessage: async () => Promise.reject(new Error("invalid args")) },
      new EventTarget(),
    );
    await expect(transport.call("x", {})).rejects.toThrow("invalid args");
  });

  it("subscribes through the shell and hands over the payloads of its event only", async () => {
    const posted: unknown[] = [];
    const target = new EventTarget();
    const transport = windowTransport(
      { postMessage: async (m) => (posted.push(m), null) },
      target,
    );
    const seen: unknown[] = [];
    const stop = await transport.listen("inbound-order-received", (p) => seen.push(p));
    const dispatch = (event: string, payload: unknown) =>
      target.dispatchEvent(new CustomEvent(WINDOW_EVENT, { detail: { event, payload } }));
    dispatch("inbound-order-received", { orderNumber: "7" });
    dispatch("something-else", { orderNumber: "8" });
    stop();
    dispatch("inbound-order-received", { orderNumber: "9" });

    expect(seen).toEqual([{ orderNumber: "7" }]);
    expect(posted).toEqual([
      { command: "shell:listen", args: { event: "inbound-order-received" } },
      { command: "shell:unlisten", args: { event: "inbound-order-received" } },
    ]);
  });
});

describe("bridge transport", () => {
  const noEvents = () => {
    throw new Error("unused");
  };

  it("posts to /invoke with the key and returns the body", async () => {
    const fetchFn = vi.fn(async () => new Response('{"success":true}', { status: 200 }));
    const transport = bridgeTransport("k3y", fetchFn, noEvents);
    await expect(transport.call("get_database_health", { a: 1 })).resolves.toBe('{"success":true}');
    expect(fetchFn).toHaveBeenCalledWith("/invoke/get_database_health", {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Bridge-Key": "k3y" },
      body: '{"a":1}',
    });
  });

  it.each([
    [400, "Command nope not found", "Command nope not found"],
    [401, "", "HTTP 401"],
  ])("turns status %i into a failed call", async (status, body, text) => {
    const transport = bridgeTransport(
      "k",
      async () => new Response(body, { status }),
      noEvents,
    );
    await expect(transport.call("nope", {})).rejects.toThrow(text);
  });
});

describe("detectTransport", () => {
  it("prefers the window's message handler", async () => {
    const postMessage = vi.fn(async () => "reply");
    const transport = detectTransport({
      webkit: { messageHandlers: { talvik: { postMessage } } },
      location: { search: "?key=abc" },
      fetch: vi.fn(),
    });
    await transport.call("x", {});
    expect(postMessage).toHaveBeenCalled();
  });

  it("uses the bridge with the key from the address", async () => {
    const fetchFn = vi.fn(async (_url: string, _init: RequestInit) => new Response("reply"));
    const transport = detectTransport({
      location: { search: "?key=abc" },
      fetch: fetchFn,
      EventSource: class {} as unknown as new (url: string) => EventSource,
    });
    await transport.call("x", {});
    expect(fetchFn.mock.calls[0]?.[1].headers).toMatchObject({ "X-Bridge-Key": "abc" });
  });

  it("fails every call when neither is there", async () => {
    const transport = detectTransport({ location: { search: "" } });
    await expect(transport.call("x", {})).rejects.toThrow("No connection to the TALVIK backend");
  });
});

describe("invokeEnvelope", () => {
  it("returns the whole envelope; the arguments follow the call layer's token rule", async () => {
    const { calls, transport } = recordingTransport(
      '{"success":false,"error":{"code":"RECOVERY_CODE_INVALID","message":"الكود غلط"}}',
    );
    const layer = createCallLayer(() => transport);
    layer.setSession("tok");
    await expect(layer.invokeEnvelope("recover_owner_pin_via_platform", { recoveryCode: "A" })).resolves.toEqual({
      success: false,
      error: { code: "RECOVERY_CODE_INVALID", message: "الكود غلط" },
    });
    await layer.invokeEnvelope("list_users");
    expect(calls.map((c) => c.args)).toEqual([{ recoveryCode: "A" }, { sessionToken: "tok" }]);
  });

  it("passes a refusal on as a failure", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const layer = createCallLayer(() => recordingTransport(new Error("Command x not found")).transport);
    await expect(layer.invokeEnvelope("x")).rejects.toThrow("Command x not found");
  });
});

describe("the record of calls", () => {
  it("notes each call on its way and once its answer is read, with the refusal it met", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const replies = new Map<string, (answer: string | Error) => void>();
    const transport: Transport = {
      call: (command) =>
        new Promise((resolve, reject) =>
          replies.set(command, (answer) => (answer instanceof Error ? reject(answer) : resolve(answer))),
        ),
      listen: async () => () => undefined,
    };
    const record: RecordedCall[] = [];
    const layer = createCallLayer(() => transport, () => record);
    const outcomes = [
      layer.invokeCommand("list_users"),
      layer.invokeCommand("open_shift"),
      layer.invokeEnvelope("connector_reconnect"),
    ].map((call) => call.then(() => "data", () => "failed"));
    expect(record).toEqual([
      { command: "list_users", answered: false },
      { command: "open_shift", answered: false },
      { command: "connector_reconnect", answered: false },
    ]);

    replies.get("open_shift")!('{"success":false,"error":{"code":"SHIFT_ALREADY_OPEN","message":"A shift is already open"}}');
    await outcomes[1];
    expect(record.map((c) => c.answered)).toEqual([false, true, false]);
    replies.get("list_users")!('{"success":true,"data":[],"error":null}');
    replies.get("connector_reconnect")!(new Error("Bridge unreachable"));
    expect(await Promise.all(outcomes)).toEqual(["data", "failed", "failed"]);
    expect(record).toEqual([
      { command: "list_users", answered: true },
      { command: "open_shift", answered: true, refusal: "A shift is already open" },
      { command: "connector_reconnect", answered: true, refusal: "Bridge unreachable" },
    ]);
  });

  it("is kept only where a list was given", async () => {
    const { transport } = recordingTransport('{"success":true,"data":1,"error":null}');
    let record: RecordedCall[] | undefined;
    const layer = createCallLayer(() => transport, () => record);
    await layer.invokeCommand("list_users");
    record = [];
    await layer.invokeCommand("list_products");
    expect(record).toEqual([{ command: "list_products", answered: true }]);
  });
});
