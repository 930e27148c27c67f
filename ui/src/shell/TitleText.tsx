// A title with an English name in brackets after its Arabic words ("المشتريات (Purchases)"):
// the bracketed part is isolated and kept on one line, so a title that wraps moves it whole
// instead of splitting it with its brackets turned round.
const LATIN_TAIL = /^(.*\S)\s+(\([A-Za-z][^()]*\))$/s;

export function TitleText({ children }: { children: string }) {
  const parts = LATIN_TAIL.exec(children);
  if (!parts) return <>{children}</>;
  return (
    <>
      {parts[1]} <bdi className="title-latin">{parts[2]}</bdi>
    </>
  );
}
