// What a form's check hands back: the refusal to show, or the value to send.
export type Checked<T> = { error: string } | { value: T };
