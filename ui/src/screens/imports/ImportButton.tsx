// The import flow that the recipes and purchases screens share: a file chosen, sent as a dry run,
// its answer shown as a preview, and the same text sent again for real once the user confirms.
// The preview and the file live only while the dialog is open; a failed import keeps it open.
import { useRef, useState, type ReactNode } from "react";
import { Dialog } from "../../shell/Dialog";
import { errorText, useMounted } from "../../shell/useBusyAction";
import { useActions } from "../../shell/state/AppState";
import { readImportFile } from "./readImportFile";

interface Preview<R> {
  fileName: string;
  text: string;
  result: R;
}

type Phase = "checking" | "importing" | null;

export function ImportButton<R>({
  label,
  tooltip,
  inputName,
  title,
  run,
  renderPreview,
  notice,
  after,
  extraActions,
}: {
  label: string;
  tooltip: string;
  // The chooser's name, for the journeys that hand it a file.
  inputName: string;
  title: string;
  run(json: string, dryRun: boolean): Promise<R>;
  renderPreview(result: R, fileName: string): ReactNode;
  notice(result: R): string;
  // The hosting screen's reloads after a real import.
  after(): void;
  // Buttons before "إلغاء" in the preview's row.
  extraActions?: ReactNode;
}) {
  const { setError, setStatusNotice } = useActions();
  const [preview, setPreview] = useState<Preview<R> | null>(null);
  const [phase, setPhase] = useState<Phase>(null);
  const input = useRef<HTMLInputElement>(null);
  const mounted = useMounted();

  const choose = async (file: File) => {
    setPhase("checking");
    try {
      const read = await readImportFile(file);
      if (!read.ok) {
        setError(read.message);
        return;
      }
      const result = await run(read.text, true);
      if (mounted.current) setPreview({ fileName: file.name, text: read.text, result });
    } catch (reason) {
      setError(errorText(reason));
    } finally {
      if (mounted.current) setPhase(null);
    }
  };

  const confirm = async (chosen: Preview<R>) => {
    setPhase("importing");
    try {
      const result = await run(chosen.text, false);
      setStatusNotice(notice(result));
      if (mounted.current) setPreview(null);
      after();
    } catch (reason) {
      setError(errorText(reason));
    } finally {
      if (mounted.current) setPhase(null);
    }
  };

  const close = () => {
    if (phase !== "importing") setPreview(null);
  };

  return (
    <>
      <input
        ref={input}
        type="file"
        name={inputName}
        accept=".json,application/json"
        hidden
        onChange={(e) => {
          const chosen = e.target.files?.[0] ?? null;
          // Reset at once, so that choosing the same file again is a new choice.
          e.target.value = "";
          if (chosen) void choose(chosen);
        }}
      />
      <button
        type="button"
        className="button"
        title={tooltip}
        disabled={phase !== null}
        onClick={() => input.current?.click()}
      >
        {phase === "checking" ? "جاري فحص الملف…" : label}
      </button>
      {preview && (
        <Dialog wide title={title} onClose={close}>
          <div className="import-preview">
            {renderPreview(preview.result, preview.fileName)}
            <div className="dialog-actions">
              {extraActions}
              <button type="button" className="button" disabled={phase === "importing"} onClick={close}>
                إلغاء
              </button>
              <button
                type="button"
                className="button button-primary"
                disabled={phase !== null}
                onClick={() => void confirm(preview)}
              >
                {phase === "importing" ? "جاري الاستيراد…" : "استيراد"}
              </button>
            </div>
          </div>
        </Dialog>
      )}
    </>
  );
}
