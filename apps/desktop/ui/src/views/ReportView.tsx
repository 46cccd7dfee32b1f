import type { ExtractSummary } from '../host/records';
import { AltButton, ESC_HINT } from '../shell/buttons';
import { baseName, grouped } from '../text/text';
import { ListRow } from '../widgets/ListRow';
import { SectionRule } from '../widgets/SectionRule';

export interface ReportViewProps {
  report: ExtractSummary;
  onClose: () => void;
}

export function ReportView({ report, onClose }: ReportViewProps) {
  const failures = report.failed;
  return (
    <div className="view-enter view-stack">
      <div className="m-hero">
        <span className="m-display">{grouped(failures.length)}</span>
        <span className="m-hero-cap">{failures.length === 1 ? 'archive needs you' : 'archives need you'}</span>
      </div>
      <div className="m-brk">
        <i>{grouped(report.succeeded)} done</i>
        {report.healed > 0 && <i>{grouped(report.healed)} healed</i>}
      </div>
      <SectionRule label="Problems" count={grouped(failures.length)} />
      <div className="m-rows">
        {failures.map((f, i) => (
          <ListRow
            key={i}
            tag="!"
            name={baseName(f.archive)}
            meta={f.reason}
            title={`${f.archive}\n${f.operation}: ${f.reason}`}
          />
        ))}
      </div>
      <div className="m-acts">
        <AltButton label="Close" hint={ESC_HINT} onClick={onClose} />
      </div>
    </div>
  );
}
